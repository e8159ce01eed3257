#!/usr/bin/env bash
# screenshots.sh [FOLDER]: starts Keldrum Guardian on a virtual screen (Xvfb) with trayer as the
# tray host, drives it with xdotool like a user would, and saves pictures into FOLDER (default
# out/screenshots): the tray icon with its balloon, the tray menu, the pop-up, the main window on
# each page, the shield page listing deleted, risky and failed rows with its messages, the scan page
# during and after a scan, the vaccination dialog, the password dialogs, the disk-clean window with
# its rows, the data protection page with its locks open and locked, the quarantine page with a
# restore notice, the home page with its update item checking and then reporting new updates, (in a
# second run on a system of version 5.1) the tools page with the repair's rows and the start-up
# programs, and (last, with trayer gone) the program on a desktop without a tray. Everything the
# program writes goes to a temporary home. The main window of six of them (the home page, the shield
# page with threats, the scan, data protection, the tools and the quarantine) also goes to
# docs/screenshots, which the README shows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/out/screenshots}")
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DPYLONDEX_BUILD_TESTS=OFF -DPYLONDEX_BUILD_BENCH=OFF
mkdir -p "$out"

work=$(mktemp -d)
# The sticks' mount points, under a short name so that the lists show their paths whole.
media=$(mktemp -d /tmp/usb.XXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # A stick made undeletable on purpose gets its rights back first.
  chattr -R -i "$media" 2>/dev/null || true
  chmod -R u+w "$work" "$media" 2>/dev/null || true
  rm -rf "$work" "$media"
}
trap cleanup EXIT

# A virtual screen, a window manager, a tray host along the screen's bottom edge, and a temporary
# system for the program: its home, machine hive, mount table and sysfs, udev rules folder.
source "$root/scripts/lib/virtual_desktop.sh"
source "$root/scripts/lib/fixture_stick.sh"
width=$desktop_width height=$desktop_height
start_virtual_screen
start_tray_host
use_temporary_system
export FIXTURE_MEDIA="$media"

# The pictures the README shows, of the main window alone: every run writes them anew into
# docs/screenshots, named by what they show.
docs="$root/docs/screenshots"
declare -A readme_shots=([30-home-updates-found]=home [09-shield-deleted-and-risky]=shield-threats
  [14-scan-threats-found]=scan [26-data-protection-locked]=data-protection [31-tools-page]=tools
  [27-quarantine-page]=quarantine)
shot() {
  sleep "${2:-0.6}"
  import -window root "$out/$1.png"
  echo "  $out/$1.png"
  local readme=${readme_shots[$1]:-}
  if [ -n "$readme" ]; then
    mkdir -p "$docs"
    import -window "$(main_window)" -strip "$docs/$readme.png"
    echo "  $docs/$readme.png"
  fi
}
# The main window of the program running now: the widest visible window of that title (the pop-up
# has it too).
main_window() {
  local id widest="" widest_width=0 WINDOW X Y WIDTH HEIGHT SCREEN
  for id in $(xdotool search --onlyvisible --name '^Keldrum Guardian$'); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ "$WIDTH" -gt "$widest_width" ]; then widest=$id widest_width=$WIDTH; fi
  done
  echo "$widest"
}
click() { xdotool mousemove "$1" "$2" click "${3:-1}"; }
# A click at a point of the main window's own area (inside its frame).
click_in() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# A desktop without a tray, as GNOME without extensions: trayer goes, and a session bus with a
# notification service (dunst) stands in for the desktop's own. The window comes up at start with
# the balloon's message as a notification, its top bar holds the tray menu's commands, a start from
# the menu brings the closed window back, and quit from the top bar asks for the password.
no_tray_shots() {
  kill "$trayer_pid"
  : >"$PYLONDEX_MOUNTINFO"  # the sticks are gone: the window comes up on its home page
  sleep 0.5
  local bus
  mapfile -t bus < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  pids+=("${bus[1]}")
  export DBUS_SESSION_BUS_ADDRESS=${bus[0]}
  dunst >"$work/dunst.log" 2>&1 &
  pids+=($!)
  sleep 0.5
  "$root/build/bin/Pylondex" >"$work/program-no-tray.log" 2>&1 &
  pids+=($!)
  program=$!
  sleep 2
  shot 35-no-tray-start 0.2
  window=$(xdotool search --onlyvisible --name '^Keldrum Guardian$' | head -1)
  # The commands button: the top bar's left end.
  click_in 35 40
  shot 36-no-tray-commands
  xdotool key Escape
  sleep 0.3
  # Closed, and started again from the menu: the window comes back.
  xdotool windowactivate --sync "$window" key Escape
  sleep 0.5
  "$root/build/bin/Pylondex" >>"$work/program-no-tray.log" 2>&1
  shot 37-no-tray-second-start 1
  # Quit, the menu's last command, asks for the password.
  click_in 35 40
  sleep 0.6
  xdotool key Up Return
  shot 38-no-tray-quit-password
  xdotool type --delay 30 'secret'
  xdotool key Return
  for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$program" 2>/dev/null; then
    echo "The program without a tray did not end after the password was given." >&2
    exit 1
  fi
}

echo "Screenshots into $out:"
"$root/build/bin/Pylondex" >"$work/program.log" 2>&1 &
pids+=($!)
program=$!
sleep 2
shot 01-tray-balloon 0.2
# A click on the balloon takes it away.
click $((width - 150)) $((height - 90))

tray_x=$tray_icon_x tray_y=$tray_icon_y

plug_stick 1
mount_stick 1
shot 02-popup-no-threats 1.5

# The tray menu, then the main window from a left click.
click "$tray_x" "$tray_y" 3
shot 03-tray-menu
xdotool key Escape
click "$tray_x" "$tray_y" 1
sleep 1
window=$(xdotool search --onlyvisible --name '^Keldrum Guardian$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
# The navigation column stands at the right; its buttons are 65 pixels apart.
for page in 1 2 3 4 5 6; do
  click_in $((WIDTH - 100)) $((134 + 65 * (page - 1)))
  shot "04-page-$page" 0.5
done

# A stick with threats brings the window up on the shield page, the top bar in its threat state.
xdotool key Escape
plug_stick 2
printf '[autorun]\r\nopen=setup.exe\r\n' >"$(stick_folder 2)/autorun.inf"
printf 'MZ' >"$(stick_folder 2)/setup.exe"
mount_stick 2
shot 08-threat-state 2

# A stick with a threat that can't be deleted: the file made immutable (as root) or, for other
# users, a stick whose root is read-only. Automatic deletion removes what it can; the rest stays
# risky, and the top bar keeps its threat state.
plug_stick 3
stick3=$(stick_folder 3)
printf '[autorun]\r\nopen=game.exe\r\n' >"$stick3/autorun.inf"
printf 'MZ' >"$stick3/game.exe"
printf 'MZ' >"$stick3/photo.jpg.exe"
setfattr -n user.DOSATTRIB -v '"0x22"' "$stick3/photo.jpg.exe"  # hidden, as Samba writes it
if [ "$(id -u)" -eq 0 ] && chattr +i "$stick3/photo.jpg.exe" 2>/dev/null; then :; else chmod a-w "$stick3"; fi
mount_stick 3
shot 09-shield-deleted-and-risky 2

# Delete all (beside Delete, below the list): the threat that stays reads "delete failed", and one
# message says why.
click_in 430 395
shot 10-delete-failed-message 1
xdotool key Return
shot 11-delete-failed-rows 0.5
# Safe open (the page's last button) refuses while a threat is still there.
click_in 300 450
shot 12-safe-open-refused 1
xdotool key Return
sleep 0.3

scan_page_shots() {
  # An infected stick whose threats lie in folders, below the root the shield looks at: the tray's
  # scan command brings the window up on the scan page and scans every stick. The walk is quick; the
  # animation and the "scan in progress" status stay for three seconds after it.
  plug_stick 0
  local stick0
  stick0=$(stick_folder 0)
  mkdir -p "$stick0/DCIM/.cache/bin" "$stick0/Documents/scripts" "$stick0/Music"
  printf 'MZ' >"$stick0/DCIM/.cache/bin/svchost.exe"
  setfattr -n user.DOSATTRIB -v '"0x22"' "$stick0/DCIM/.cache/bin/svchost.exe"
  printf 'MZ' >"$stick0/Documents/scripts/install.bat"
  setfattr -n user.DOSATTRIB -v '"0x22"' "$stick0/Documents/scripts/install.bat"
  printf 'WScript' >"$stick0/Documents/scripts/open-me.vbs"
  printf 'MZ' >"$stick0/Documents/Setup.exe"  # visible: not a threat for the scan
  printf 'ID3' >"$stick0/Music/song.mp3"
  mount_stick 0
  sleep 1.5
  click "$tray_x" "$tray_y" 3
  sleep 0.6
  xdotool key Down Down Down Return
  shot 13-scan-in-progress 1
  shot 14-scan-threats-found 3.5
}
scan_page_shots

# The password settings from the top bar's settings button (at its left end), with a mismatch.
click_in 60 40
shot 05-set-password
xdotool type --delay 30 'secret'
xdotool key Tab
xdotool type --delay 30 'Secret'
xdotool key Return
shot 06-passwords-differ
xdotool key Return
sleep 0.3
# The confirmation, corrected, sets the password.
xdotool key ctrl+a
xdotool type --delay 30 'secret'
xdotool key Return
sleep 0.5

# --- The vaccination dialog ---------------------------------------------------------------------
# shoot_vaccination X Y: opens the scan page, clicks its vaccination button at (X, Y) of the main
# window's area and takes the dialog's pictures. shoot_vaccination_dialog drives a dialog already
# open with the keyboard: the focus starts on the computer's switch, Tab goes on to the USB buttons.
shoot_vaccination_dialog() {
  shot 15-vaccination 1
  xdotool key space
  shot 16-vaccination-computer-vaccinated
  xdotool key Tab space
  shot 17-vaccination-usb-done 1
  xdotool key Return
  sleep 0.3
  xdotool key Tab space
  shot 18-vaccination-usb-removed 1
  xdotool key Return
  sleep 0.3
  xdotool key Escape
  sleep 0.3
}
shoot_vaccination() {
  click_in $((WIDTH - 100)) $((134 + 65 * 2))
  sleep 0.5
  click_in "$1" "$2"
  shoot_vaccination_dialog
}
# The scan page's vaccination button stands below the results, at the page's right.
shoot_vaccination 480 460
# The disk-clean window: browser caches of the temporary home filled with entries in the browsers'
# own formats and an item in the trash; the tools page's disk-clean button opens the window, its
# start button cleans. Where the window does not come up, the section says so and goes on.
be32() { local h; h=$(printf '%08x' "$1"); printf "\\x${h:0:2}\\x${h:2:2}\\x${h:4:2}\\x${h:6:2}"; }
le32() { local h; h=$(printf '%08x' "$1"); printf "\\x${h:6:2}\\x${h:4:2}\\x${h:2:2}\\x${h:0:2}"; }
# A Firefox cache2 entry: content, metadata hash, one chunk hash, header (version 3), key, elements,
# and the metadata's offset.
firefox_entry() {
  local key=$2 content="<html>cached</html>"
  { printf '%s' "$content"; be32 0; printf '\x11\x11'; be32 3; for _ in 1 2 3 4 5; do be32 0; done
    be32 ${#key}; be32 0; printf '%s\0' "$key"; printf 'request-method\0GET\0'; be32 ${#content}; } >"$1"
}
# A Chromium simple-cache entry file: magic, version, key length, key hash, padding, key, data.
chromium_entry() {
  local key=$2
  { printf '\x30\x5c\x72\xa7\x1b\x6d\xfb\xfc'; le32 9; le32 ${#key}; le32 0; le32 0; printf '%s' "$key"
    printf 'stream data'; } >"$1"
}
shoot_clean_window() {
  local firefox="$XDG_CACHE_HOME/mozilla/firefox/x1y2z3.default-release/cache2/entries"
  local chrome="$XDG_CACHE_HOME/google-chrome/Default/Cache/Cache_Data"
  mkdir -p "$firefox" "$chrome" "$XDG_DATA_HOME/Trash/files" "$XDG_DATA_HOME/Trash/info"
  local i
  for i in 1 2 3 4 5 6; do
    firefox_entry "$firefox/$(printf '%040X' "$i")" "a,:https://news.example.org/articles/$i.html"
  done
  firefox_entry "$firefox/$(printf '%040X' 7)" "O^userContextId=2,a,:https://shop.example.com/cart?item=7"
  for i in 1 2 3; do
    chromium_entry "$chrome/$(printf '%016x' "$i")_0" \
      "1/0/_dk_https://video.example.net https://video.example.net https://video.example.net/player-$i.js"
  done
  printf 'not an entry' >"$chrome/00000000000000ff_0"  # listed by its file
  printf 'MZ' >"$XDG_DATA_HOME/Trash/files/setup.exe"
  printf '[Trash Info]\nPath=/tmp/setup.exe\nDeletionDate=2026-01-01T10:00:00\n' \
    >"$XDG_DATA_HOME/Trash/info/setup.exe.trashinfo"

  # The tools page, then its disk-clean button: the first tool under the page's heading.
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  click_in $((WIDTH - 100)) $((134 + 65 * 4))
  sleep 0.5
  click_in $((WIDTH / 2)) 215
  sleep 1
  local clean
  clean=$(xdotool search --onlyvisible --name 'تنظيف القرص' | head -1 || true)
  if [ -z "$clean" ]; then
    echo "  (the disk-clean window did not come up from the tools page: no picture of it)"
    return 0
  fi
  eval "$(xdotool getwindowgeometry --shell "$clean" | sed 's/^/CLEAN_/')"
  shot 19-clean-window-before
  # The start button stands at the window's left end, below the list (right to left).
  xdotool mousemove --window "$clean" 60 $((CLEAN_HEIGHT - 25)) click 1
  shot 20-clean-window-rows 2
  xdotool key Escape  # the clicked window has the focus: Esc hides it
  shot 21-clean-window-hidden 0.5
}
shoot_clean_window
# The data protection page, with every stick pulled out (a switch refuses while one is attached):
# both locks open, the access control locked after the password, then the drive lock too.
data_protection_shots() {
  : >"$PYLONDEX_MOUNTINFO"
  sleep 1
  click_in $((WIDTH - 100)) $((134 + 65 * 3))
  shot 22-data-protection-unlocked 0.5
  click_in "$access_switch_x" "$access_switch_y"
  shot 23-data-protection-password 0.6
  xdotool type --delay 30 'secret'
  xdotool key Return
  shot 24-data-protection-access-locked 0.8
  click_in "$drive_switch_x" "$drive_switch_y"
  sleep 0.6
  xdotool type --delay 30 'secret'
  xdotool key Return
  shot 25-data-protection-restart-message 0.8
  xdotool key Return
  shot 26-data-protection-locked 0.5
  echo "  rules file:"; sed 's/^/    /' "$PYLONDEX_UDEV_RULES_DIR/99-pylondex-usb-storage.rules"
  echo "  udevadm calls:"; sed 's/^/    /' "$work/udevadm.log"
}
access_switch_x=60 access_switch_y=260 drive_switch_x=60 drive_switch_y=384
data_protection_shots
# The quarantine page (the last navigation button) lists the copies of the threats deleted above;
# the first row restored back to its stick gives a notice with its path.
quarantine_page() {
  click_in $((WIDTH - 100)) $((134 + 65 * 5))
  shot 27-quarantine-page 1
  click_in "$QUARANTINE_ROW_X" "$QUARANTINE_ROW_Y"
  click_in "$QUARANTINE_RESTORE_X" "$QUARANTINE_RESTORE_Y"
  shot 28-quarantine-restored 1
  xdotool key Return
  sleep 0.3
}
QUARANTINE_ROW_X=488 QUARANTINE_ROW_Y=299 QUARANTINE_RESTORE_X=418 QUARANTINE_RESTORE_Y=521
quarantine_page

# Quitting now asks for the password: the last item of the tray menu.
click "$tray_x" "$tray_y" 3
sleep 0.6
xdotool key Up Return
shot 07-verify-password
xdotool type --delay 30 'secret'
xdotool key Return
for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program" 2>/dev/null; then
  echo "The program did not end after the password was given." >&2
  exit 1
fi
# The home page and its update item, with a copy of the program in a folder of its own beside a
# stand-in update program that checks for a few seconds and then reports new updates. The tray's
# update command (two items above the end of its menu) shows the home page and starts the check. The
# home page as the window first shows it is 04-page-1.
home_page_shots() {
  local folder="$work/program" copy
  mkdir -p "$folder"
  cp "$root/build/bin/Pylondex" "$root/build/bin/Pylondex.html" "$folder/"
  # It reports where the update program does: config.ini in the user data folder.
  printf '#!/bin/sh\nsleep 4\nprintf "[morvelhaven]\\nupdate=true\\n" >"$XDG_DATA_HOME/Morvelhaven Lab/Pylondex/config.ini"\n' \
    >"$folder/PylondexUpdate.exe"
  chmod +x "$folder/PylondexUpdate.exe"
  "$folder/Pylondex" >"$work/program-copy.log" 2>&1 &
  copy=$!
  pids+=("$copy")
  sleep 2
  click "$tray_x" "$tray_y" 3
  sleep 0.6
  xdotool key Up Up Return
  shot 29-home-update-checking 1
  shot 30-home-updates-found 4.5
  # The copy ends through its own config.ini.
  printf '[morvelhaven]\nquit=true\n' >"$folder/config.ini"
  for _ in $(seq 50); do kill -0 "$copy" 2>/dev/null || break; sleep 0.1; done
}
home_page_shots

no_tray_shots

# ---- The tools page, the repair and the start-up programs (a second run of the program) ----
# A registry value in a hive file, as the program's registry stand-in keeps it: the key and the keys
# above it, then the value (type 1 text, 4 DWORD) with its data as UTF-16LE or as a number.
registry_value() {
  local hive=$1 key=$2 name=$3 type=$4 data=$5 prefix="" part sql="" parts
  mkdir -p "$(dirname "$hive")"
  sql+="CREATE TABLE IF NOT EXISTS registry_keys(id INTEGER PRIMARY KEY, path TEXT NOT NULL, folded_path TEXT NOT NULL UNIQUE);"
  sql+="CREATE TABLE IF NOT EXISTS registry_values(id INTEGER PRIMARY KEY, key_id INTEGER NOT NULL REFERENCES registry_keys(id), name TEXT NOT NULL, folded_name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB, UNIQUE(key_id, folded_name));"
  sql+="PRAGMA user_version = 1;"
  IFS='\' read -r -a parts <<<"$key"
  for part in "${parts[@]}"; do
    prefix=${prefix:+$prefix\\}$part
    sql+="INSERT OR IGNORE INTO registry_keys(path, folded_path) VALUES('$prefix', lower('$prefix'));"
  done
  if [ "$type" != 4 ]; then
    data="X'$(printf '%s' "$data" | iconv -t UTF-16LE | od -An -tx1 -v | tr -d ' \n')'"
  fi
  sql+="INSERT OR REPLACE INTO registry_values(key_id, name, folded_name, type, data) SELECT id, '$name', lower('$name'), $type, $data FROM registry_keys WHERE folded_path = lower('$key');"
  sqlite3 "$hive" "$sql" >/dev/null
}
desktop_entry() { mkdir -p "$(dirname "$1")"; printf '[Desktop Entry]\nType=Application\n%s\n' "$2" >"$1"; }

# Where the page's tool buttons stand, from the top of the window's own area.
TOOLS_REPAIR_Y=${TOOLS_REPAIR_Y:-310} TOOLS_AUTOSTART_Y=${TOOLS_AUTOSTART_Y:-405}
tools_page_shots() {
  local user_hive="$XDG_CONFIG_HOME/Morvelhaven Lab/Pylondex/user.hive" machine_hive="$PYLONDEX_MACHINE_HIVE_DIR/machine.hive"
  local run='Software\Microsoft\Windows\CurrentVersion\Run'
  registry_value "$user_hive" 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer' NoRun 4 1
  registry_value "$user_hive" 'Software\Microsoft\Windows\CurrentVersion\Policies\System' DisableRegistryTools 4 1
  registry_value "$machine_hive" 'SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced\Folder\Hidden\SHOWALL' CheckedValue 4 0
  registry_value "$machine_hive" "$run" 'UpdateAgent' 1 '/opt/update-agent/agent --background'
  registry_value "$user_hive" "$run" 'usbhelper' 1 "$HOME/.cache/.usb/helper.sh --silent"
  registry_value "$user_hive" 'Software\Microsoft\Windows\CurrentVersion\RunOnce' 'setup' 1 '/tmp/setup.bin'
  export XDG_CONFIG_DIRS="$work/xdg"
  desktop_entry "$work/xdg/autostart/nm-applet.desktop" $'Name=Network\nName[ar]=الشبكة\nExec=nm-applet'
  desktop_entry "$work/xdg/autostart/print-applet.desktop" $'Name=Print Queue\nExec=system-config-printer-applet'
  desktop_entry "$work/xdg/autostart/hidden.desktop" $'Name=Hidden\nExec=hidden\nHidden=true'
  desktop_entry "$XDG_CONFIG_HOME/autostart/sysupdate.desktop" $'Name=System Update\nExec=/home/user/.local/bin/.sysupd\\s-q'

  # A system that the repair is meant for.
  PYLONDEX_WINVER=5.1 "$root/build/bin/Pylondex" >"$work/program-tools.log" 2>&1 &
  pids+=($!)
  sleep 2
  click "$tray_x" "$tray_y" 1
  sleep 1
  window=$(xdotool search --onlyvisible --name '^Keldrum Guardian$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  click_in $((WIDTH - 100)) $((134 + 65 * 4))
  shot 31-tools-page 0.5
  # The repair button (the page's second tool), then its start button; the closing message.
  click_in 300 "$TOOLS_REPAIR_Y"
  sleep 0.8
  xdotool key Return
  shot 32-repair-done-message 1.5
  xdotool key Return
  shot 33-repair-rows 0.5
  xdotool key Escape
  # The start-up programs button (the page's third tool).
  click_in 300 "$TOOLS_AUTOSTART_Y"
  shot 34-startup-list 1
  xdotool key Escape
}
tools_page_shots
echo "Done."
