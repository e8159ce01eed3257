#!/usr/bin/env bash
# install_layout_test.sh BUILD: installs the build into a staging folder (DESTDIR) and checks the
# installation: exactly the files it should hold, bin/pylondex a relative link to the program,
# bin/pylondex-scan finding a threat in a folder, the icon at every size, the desktop entries starting
# the installed program (hidden at log-in), the cleaning station's unit starting the installed
# station, and the program started through the link finding its own folder and the instance of the
# menu's start.
set -euo pipefail
source "$(dirname "$0")/layout.sh"
build=$(realpath "$1")
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
stage=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$stage"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR="$stage/root" cmake --install "$build" >/dev/null
root="$stage/root"
program_dir="$prefix/lib/pylondex"

# Exactly these, and nothing else.
installed=$(cd "$root" && find . ! -type d | sed 's/^\.//' | sort)
wanted=$(expected_files "$prefix")
if [ "$installed" != "$wanted" ]; then
  fail "installed files differ from the layout:"
  diff <(echo "$wanted") <(echo "$installed") || true
fi

for file in Pylondex PylondexUpdate.exe; do
  [ -x "$root$program_dir/$file" ] || fail "$program_dir/$file is not an executable"
done
# The cleaning station's unit starts the installed station.
station="$prefix/libexec/pylondex/pylondex-station"
[ -x "$root$station" ] || fail "$station is not an executable"
grep -qx "ExecStart=$station" "$root/lib/systemd/system/pylondex-station.service" ||
  fail "the station's unit does not start $station"

# A relative link, so that the tree can move as a whole (a package's staging folder, a chroot).
link="$root$prefix/bin/pylondex"
target=$(readlink "$link" || true)
case "$target" in
  /*|"") fail "bin/pylondex is not a relative link: '$target'" ;;
esac
[ "$(realpath -e "$link" 2>/dev/null)" = "$(realpath "$root$program_dir/Pylondex")" ] ||
  fail "bin/pylondex does not lead to the program"

# The installed scan, over a folder that stands for a stick, finds its threat and ends with 1.
mkdir -p "$stage/stick/docs"
printf 'WScript\n' >"$stage/stick/docs/tool.vbs"
scan_status=0
scan_out=$(ASAN_OPTIONS=detect_leaks=0 PYLONDEX_CLAMD_SOCKET="$stage/no-clamd.sock" \
  "$root$prefix/bin/pylondex-scan" "$stage/stick" 2>/dev/null) || scan_status=$?
[ "$scan_status" -eq 1 ] && [ "$scan_out" = "$(realpath "$stage")/stick/docs/tool.vbs: threat" ] ||
  fail "the installed pylondex-scan said '$scan_out' and ended with $scan_status"

for size in "${icon_sizes[@]}"; do
  png="$root$prefix/share/icons/hicolor/${size}x${size}/apps/pylondex.png"
  [ "$(identify -format '%m %w %h' "$png" 2>/dev/null)" = "PNG $size $size" ] ||
    fail "the ${size}x${size} icon is not a PNG of that size"
  # Drawn, not blank: a good part of the square is covered.
  coverage=$(convert "$png" -alpha extract -format '%[fx:mean]' info: 2>/dev/null || echo 0)
  awk -v c="$coverage" 'BEGIN { exit !(c > 0.3) }' || fail "the ${size}x${size} icon is blank (alpha mean $coverage)"
done

# The helper's unit as systemd reads it (no running systemd is needed): any word from
# systemd-analyze, a warning too, fails. It runs the installed helper, the one the bus's activation
# file names, and the activation file hands over to this unit.
helper="$prefix/libexec/pylondex/pylondex-helper"
unit="$root/lib/systemd/system/pylondex-helper.service"
activation="$root$prefix/share/dbus-1/system-services/com.morvelhavenlab.Pylondex.Helper.service"
[ "$(sed -n 's/^ExecStart=//p' "$unit")" = "$helper" ] || fail "the helper's unit does not start $helper"
[ "$(sed -n 's/^Exec=//p' "$activation")" = "$helper" ] || fail "the bus's activation file does not start $helper"
[ "$(sed -n 's/^SystemdService=//p' "$activation")" = pylondex-helper.service ] ||
  fail "the bus's activation file does not name the helper's unit"
if command -v systemd-analyze >/dev/null; then
  # The unit is read where it lies, its program in the staging folder.
  mkdir "$stage/unit"
  sed "s|^ExecStart=|ExecStart=$root|" "$unit" >"$stage/unit/pylondex-helper.service"
  verdict=$(systemd-analyze verify --man=no "$stage/unit/pylondex-helper.service" 2>&1) ||
    fail "systemd-analyze refuses the helper's unit: $verdict"
  [ -z "$verdict" ] || fail "systemd-analyze warns about the helper's unit: $verdict"
else
  fail "systemd-analyze is missing (Debian's systemd package) to check the helper's unit"
fi

exec_of() { sed -n 's/^Exec=//p' "$1"; }
[ "$(exec_of "$root$prefix/share/applications/pylondex.desktop")" = "$program_dir/Pylondex" ] ||
  fail "the menu entry does not start $program_dir/Pylondex"
[ "$(exec_of "$root/etc/xdg/autostart/pylondex.desktop")" = "$program_dir/Pylondex --hidden" ] ||
  fail "the autostart entry does not start $program_dir/Pylondex hidden"

# Started through the link, the program reads config.ini from the program folder, and a start of
# the program itself (as from the menu) hands over to it: one instance whichever way it started.
runtime="$stage/runtime"
mkdir -m 700 "$runtime"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" HOME="$stage/home" ASAN_OPTIONS=detect_leaks=0
export PYLONDEX_MACHINE_HIVE_DIR="$stage/machine" PYLONDEX_MOUNTINFO="$stage/mountinfo" PYLONDEX_SYSFS="$stage/sys"
mkdir -p "$HOME" "$stage/sys"
: >"$PYLONDEX_MOUNTINFO"
config="$root$program_dir/config.ini"
printf '[morvelhaven]\nquit=false\n' >"$config"
"$link" --hidden >"$stage/first.log" 2>&1 &
first=$!
pids+=("$first")
for _ in $(seq 100); do [ -e "$runtime/PylondexMutex" ] && break; sleep 0.1; done
[ -e "$runtime/PylondexMutex" ] || fail "the program started through bin/pylondex did not come up"
if timeout 20 "$root$program_dir/Pylondex" >"$stage/second.log" 2>&1; then
  kill -0 "$first" 2>/dev/null || fail "the first instance ended when the second started"
else
  fail "the second start did not hand over to the first and end"
fi
printf '[morvelhaven]\nquit=true\n' >"$config"
for _ in $(seq 100); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$first" 2>/dev/null; then
  fail "the program started through bin/pylondex did not read config.ini of the program folder"
else
  wait "$first" || fail "the program ended with status $? on the quit request"
fi
rm -f "$config"

if [ "$failures" -ne 0 ]; then
  cat "$stage/first.log" "$stage/second.log" 2>/dev/null || true
  echo "$failures failed"
  exit 1
fi
echo "the installation holds $(echo "$wanted" | wc -l) files as laid out"
