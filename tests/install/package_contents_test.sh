#!/usr/bin/env bash
# package_contents_test.sh BUILD: makes the Debian package of the build with CPack and checks it
# with dpkg-deb: exactly the installation's files, bin/pylondex a relative link, the dependencies
# computed from the libraries plus those the program needs beside them, and the maintainer scripts
# that make the machine hive's folder, end the running programs and take the data-protection rules
# away on removal.
set -euo pipefail
source "$(dirname "$0")/layout.sh"
build=$(realpath "$1")
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: cpack made ${#debs[@]} packages"; exit 1; }
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pylondex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"

# Each dependency a package name; those of the libraries the program links (found by
# dpkg-shlibdeps) and those it needs beside them.
depends=$(field Depends)
names=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//; s/:.*//' | sort -u)
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libqt6network6 libqt6dbus6 \
              libsqlite3-0 qt6-qpa-plugins qt6-wayland xdg-utils fonts-noto-core; do
  echo "$names" | grep -qx "$needed" || fail "Depends lacks $needed: $depends"
done
# Versions come from the libraries' symbols files, not from a list of ours.
echo "$depends" | grep -qE 'libqt6core6 \(>= 6\.[0-9.]+' || fail "Depends has no version for libqt6core6: $depends"

listing=$(dpkg-deb -c "$deb")
files=$(echo "$listing" | awk '$1 !~ /^d/ { print $6 }' | sed 's/^\.//' | sort)
if [ "$files" != "$(expected_files "$prefix")" ]; then
  fail "the package's files differ from the installation:"
  diff <(expected_files "$prefix") <(echo "$files") || true
fi
echo "$listing" | grep -qE "^l.* \./${prefix#/}/bin/pylondex -> \.\./lib/pylondex/Pylondex$" ||
  fail "bin/pylondex is not a relative link to the program in the package"
echo "$listing" | grep -qE "^-rwxr-xr-x .* \./${prefix#/}/lib/pylondex/Pylondex$" || fail "the program is not executable"

control="$out/control"
dpkg-deb -e "$deb" "$control"
for script in prerm postinst postrm; do
  [ -x "$control/$script" ] || { fail "no executable $script"; continue; }
  sh -n "$control/$script" || fail "$script is no valid shell script"
done
grep -q 'install -d -m 0755 "$hive"' "$control/postinst" && grep -q '^hive=/var/lib/pylondex$' "$control/postinst" ||
  fail "postinst does not make /var/lib/pylondex"
grep -q '^rules=/etc/udev/rules.d/99-pylondex-usb-storage.rules$' "$control/postrm" ||
  fail "postrm does not name the data-protection rules file"
for script in prerm postinst postrm; do
  grep -q "^program_folder=$prefix/lib/pylondex$" "$control/$script" || fail "$script does not name the program folder"
done
grep -q "quit=true" "$control/prerm" || fail "prerm does not ask the running programs to end"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "$(basename "$deb"): Installed-Size $(field Installed-Size) KiB; Depends: $depends"
