#!/usr/bin/env bash
# package_build_test.sh DEB: checks a package that scripts/package.sh made, as it will be installed:
#   - lintian finds no error and no warning (the package's own overrides, each with its reason, in
#     /usr/share/lintian/overrides/pylondex, count);
#   - no program in it names a test variable (the PYLONDEX_... names the seams read): the package's
#     build compiles them out;
#   - its update program, run with stand-ins for dpkg-query, apt-cache and dpkg first on PATH (as
#     root, and as an ordinary user), runs none of them.
set -euo pipefail
deb=$(realpath -e "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! lintian --fail-on error,warning --display-level '>=warning' "$deb" >"$work/lintian.log" 2>&1; then
  fail "lintian:"
  cat "$work/lintian.log"
fi

dpkg-deb -x "$deb" "$work/root"
programs=()
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] && programs+=("$file")
done < <(find "$work/root" -type f -print0)
[ ${#programs[@]} -gt 0 ] || fail "no program in the package"
# The test variables: every name the sources read through PYLONDEX_TEST_VARIABLE, and the names the
# two seam files hold. Other names with the program's prefix (the station's journal fields) are no
# test variables.
sources=$(cd "$(dirname "$0")/../.." && pwd)
test_variables=$( {
  grep -rhoE 'PYLONDEX_TEST_VARIABLE\("PYLONDEX_[A-Z_]+"\)' --include='*.cpp' --include='*.h' "$sources" \
    --exclude-dir=tests --exclude-dir='build*' | grep -oE 'PYLONDEX_[A-Z_]+"' | tr -d '"'
  grep -hoE '"PYLONDEX_[A-Z_]+"' "$sources/platform/seams.cpp" "$sources/platform/platform_report.cpp" | tr -d '"'
} | sort -u)
[ -n "$test_variables" ] || fail "no test variable found in the sources at $sources"
for program in "${programs[@]}"; do
  named=$(strings -a "$program" | grep -oE 'PYLONDEX_[A-Z_]+' | sort -u | grep -Fxf <(echo "$test_variables") | tr '\n' ' ' || true)
  [ -z "$named" ] || fail "${program#"$work/root"} names the test variables $named"
done

# Each stand-in notes that it ran; the folder is root's and nobody else may write it, as the
# hardened lookup on PATH wants, and readable by all.
tools="$work/tools"
mkdir -m 0755 "$tools"
for tool in dpkg-query apt-cache dpkg; do
  printf '#!/bin/sh\ntouch "%s/%s.ran"\nexit 0\n' "$work/ran" "$tool" >"$tools/$tool"
  chmod 0755 "$tools/$tool"
done
mkdir -m 0777 "$work/ran"
chmod 0755 "$work"
updater=$(find "$work/root" -type f -name PylondexUpdate.exe | head -1)
[ -n "$updater" ] || fail "no update program in the package"
if [ -n "$updater" ]; then
  run_updater() {
    local data="$work/data-$1"
    mkdir -p "$data"
    [ "$1" = root ] || chown nobody "$data"
    env -i PATH="$tools:/usr/bin:/bin" HOME="$data" XDG_DATA_HOME="$data" \
      setpriv --reuid="$1" --regid="$(id -g "$1")" --clear-groups "$updater" >/dev/null 2>&1 || true
  }
  run_updater root
  run_updater nobody
  ran=$(ls "$work/ran")
  [ -z "$ran" ] || fail "the package's update program ran stand-ins found on PATH: $ran"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "$(basename "$deb"): lintian clean, no test variable in ${#programs[@]} programs, no tool taken from PATH"
