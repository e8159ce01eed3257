#!/usr/bin/env bash
# package-test.sh [DEB]: installs the Debian package (DEB, else the one scripts/package.sh makes)
# into a fresh Debian 12 (a copy of a debootstrap folder kept in a cache, PYLONDEX_PACKAGE_TEST_CACHE,
# default /var/cache/pylondex-package-test) and checks it as a user meets it, on a virtual screen
# (Xvfb on this machine, its socket shared into the copy) without a tray:
#   - the menu entry's Exec brings the window up; the autostart entry's Exec starts the program with
#     its window hidden, and a start from the menu then brings it up; "pylondex" in a terminal
#     starts it too; pylondex-scan finds a threat in a folder and deletes it into the user's quarantine;
#   - as tester, the protected changes reach the installed helper through the copy's own system bus and
#     polkitd (a rule of the test decides): a lock written, a refused one writing nothing;
#   - the cleaning station's installed unit passes systemd-analyze verify and is off; the installed
#     station, run as the unit runs it (with the protections a copy without systemd allows) and with
#     no desktop, writes its start and stop records to a stand-in journal, makes its quarantine, is
#     answered by the installed udisks2 (and warns without it), leaves a file system that is not on
#     USB alone, and takes an administrator's settings from its configuration file at the next start;
#   - removal ends the running program, takes the data-protection rules file away (set aside for a reinstall, which puts it
#     back) and tells udev, and leaves the autostart entry (a configuration file) inert; an upgrade
#     removes an old update report from the program folder; purge leaves nothing of the package but
#     the user's own data (the station's quarantine, settings and enabling go with it).
# Needs root (chroot, mounts). PYLONDEX_PACKAGE_TEST_SHOTS=FOLDER keeps a picture of each start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "package-test.sh needs root (debootstrap, chroot, mounts)." >&2; exit 1; }
"$root/scripts/install-deps.sh"
deb=${1:-}
[ -n "$deb" ] || deb=$(bash "$root/scripts/package.sh" | tail -1)
deb=$(realpath -e "$deb")
shots=${PYLONDEX_PACKAGE_TEST_SHOTS:-}
cache=${PYLONDEX_PACKAGE_TEST_CACHE:-/var/cache/pylondex-package-test}
started=$(date +%s)

# The fresh Debian 12, made once; apt's package lists in it are brought up to date once a day.
mkdir -p "$cache/archives/partial"
if [ ! -d "$cache/bookworm" ]; then
  echo "Making a Debian 12 in $cache/bookworm (once)"
  rm -rf "$cache/bookworm.tmp"
  debootstrap --variant=minbase bookworm "$cache/bookworm.tmp" http://deb.debian.org/debian >"$cache/debootstrap.log"
  mv "$cache/bookworm.tmp" "$cache/bookworm"
fi

work=$(mktemp -d /var/tmp/pylondex-package-test.XXXXXX)
chroot_dir="$work/root"
mounts=()
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
failures=0 passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passes=$((passes + 1)); }
step() { echo "== $* ($(($(date +%s) - started)) s)"; }

step "a fresh copy of Debian 12"
cp -a "$cache/bookworm" "$chroot_dir"
bind() {
  mkdir -p "$chroot_dir$2"
  mount --bind "$1" "$chroot_dir$2"
  mounts+=("$chroot_dir$2")
}
mount -t proc proc "$chroot_dir/proc"
mounts+=("$chroot_dir/proc")
bind /dev /dev
bind "$cache/archives" /var/cache/apt/archives  # downloaded packages kept for the next run
cp -L /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
in_chroot() { chroot "$chroot_dir" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"; }

# A stand-in udevadm (the copy runs no udev) that notes how the package calls it; apt runs the
# maintainer scripts with a PATH of its own, so it takes the real one's place, which udev (when
# installed with the package) puts aside.
for path in /bin/udevadm /usr/bin/udevadm; do
  in_chroot dpkg-divert --quiet --local --rename --divert "$path.real" --add "$path"
done
cat >"$chroot_dir/usr/bin/udevadm" <<'EOF'
#!/bin/sh
echo "$*" >>/var/log/udevadm-calls
EOF
chmod +x "$chroot_dir/usr/bin/udevadm"
in_chroot useradd --create-home --shell /bin/sh tester

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$chroot_dir/tmp/"
lists_age=$(( $(date +%s) - $(stat -c %Y "$cache/bookworm/var/lib/apt/lists" 2>/dev/null || echo 0) ))
in_chroot apt-get update -qq >"$work/apt-update.log" 2>&1 || { cat "$work/apt-update.log"; exit 1; }
if [ "$lists_age" -gt 86400 ] || [ ! -e "$cache/bookworm/var/lib/apt/lists/lock" ]; then
  rm -rf "$cache/bookworm/var/lib/apt/lists"
  cp -a "$chroot_dir/var/lib/apt/lists" "$cache/bookworm/var/lib/apt/lists"
fi
if ! in_chroot env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" >"$work/apt-install.log" 2>&1; then
  cat "$work/apt-install.log"
  fail "apt-get install of the package"
  exit 1
fi
installed_packages=$(grep -c '^Setting up ' "$work/apt-install.log" || true)
pass "installed with $installed_packages packages set up"
[ "$(in_chroot dpkg-query -W -f='${db:Status-Status}' pylondex)" = installed ] || fail "dpkg does not list pylondex as installed"
[ -d "$chroot_dir/var/lib/pylondex" ] && pass "the machine hive's folder /var/lib/pylondex was made" ||
  fail "/var/lib/pylondex was not made"
[ "$(in_chroot readlink -f /usr/bin/pylondex)" = /usr/lib/pylondex/Pylondex ] && pass "pylondex on PATH leads to the program" ||
  fail "/usr/bin/pylondex does not lead to /usr/lib/pylondex/Pylondex"

# The virtual screen, without a tray and without a window manager; its socket shared with the copy.
step "starting the program as the user tester"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
pids+=("$xvfb_pid")
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -1 "$work/display")"
bind /tmp/.X11-unix /tmp/.X11-unix
export DISPLAY=$display

exec_of() { sed -n 's/^Exec=//p' "$chroot_dir$1" | head -1; }
menu_exec=$(exec_of /usr/share/applications/pylondex.desktop)
login_exec=$(exec_of /etc/xdg/autostart/pylondex.desktop)
[ -n "$menu_exec" ] && [ -n "$login_exec" ] || fail "a desktop entry without Exec"
# Starts an entry's Exec as the user, in the background; its output goes to the log NAME.
# Each step execs the next, so that the background job's process id is the program's.
start_as_user() {
  exec chroot --userspec=tester:tester "$chroot_dir" env -i PATH=/usr/bin:/bin HOME=/home/tester USER=tester \
    DISPLAY="$display" XDG_RUNTIME_DIR=/tmp/runtime-tester LANG=C.UTF-8 sh -c "exec $1" >"$work/$2.log" 2>&1
}
mkdir -p -m 700 "$chroot_dir/tmp/runtime-tester"
chroot "$chroot_dir" chown tester:tester /tmp/runtime-tester
window_shown() { xdotool search --onlyvisible --name '^Keldrum Guardian$' >/dev/null 2>&1; }
# Waits up to $1 seconds for the window to be shown (0) or not (1).
wait_window() {
  local until=$((SECONDS + $1))
  while [ $SECONDS -lt $until ]; do window_shown && return 0; sleep 0.2; done
  return 1
}
# A process that ended but was not waited for yet (a zombie) does not run.
running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}
shot() { [ -z "$shots" ] || { mkdir -p "$shots" && import -window root "$shots/$1.png"; }; }
stop_program() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 50); do running "$1" || break; sleep 0.1; done
  wait "$1" 2>/dev/null || true
}

# From the menu: the window comes up (a desktop without a tray).
start_as_user "$menu_exec" menu &
menu_pid=$!
pids+=("$menu_pid")
if wait_window 30; then pass "started from the menu ($menu_exec), the window is shown"; else fail "started from the menu, no window came up"; fi
shot menu-start
stop_program "$menu_pid"

# At log-in: the program runs, its window stays hidden.
start_as_user "$login_exec" login &
login_pid=$!
pids+=("$login_pid")
for _ in $(seq 150); do [ -e "$chroot_dir/tmp/runtime-tester/PylondexMutex" ] && break; sleep 0.1; done
if ! running "$login_pid"; then
  fail "started at log-in ($login_exec), the program ended"
elif wait_window 5; then
  fail "started at log-in, the window came up"
else
  pass "started at log-in ($login_exec), the program runs with its window hidden"
fi
shot login-start
# Then from the menu: the running program brings its window up, and the second start ends.
start_as_user "$menu_exec" second &
second_pid=$!
pids+=("$second_pid")
second_ended=1
for _ in $(seq 300); do running "$second_pid" || { second_ended=0; break; }; sleep 0.1; done
if [ "$second_ended" -eq 0 ] && wait "$second_pid" && wait_window 15 && running "$login_pid"; then
  pass "a start from the menu then brings the running program's window up"
else
  fail "a start from the menu did not bring the running program's window up"
fi
stop_program "$login_pid"

# From a terminal: "pylondex" on PATH.
start_as_user pylondex terminal &
terminal_pid=$!
pids+=("$terminal_pid")
if wait_window 30; then pass "started as pylondex from a terminal, the window is shown"; else fail "pylondex from a terminal showed no window"; fi
stop_program "$terminal_pid"
if [ "$failures" -ne 0 ]; then
  for log in menu login second terminal; do echo "-- the $log start said:"; cat "$work/$log.log"; done
  running "$xvfb_pid" || { echo "-- the virtual screen ended:"; cat "$work/xvfb.log"; }
fi

# The protected changes as the user meets them: the copy's own system bus (Debian's dbus, as the
# package brings it) starts the installed helper on the first call, polkitd decides by a rule of
# the test (the password and access control allowed to tester, the drive lock refused), and the
# calls come from tester, as the window makes them.
step "protected changes through the system bus and polkit"
bind /sys /sys
mkdir -p "$chroot_dir/run/dbus" "$chroot_dir/etc/polkit-1/rules.d"
cat >"$chroot_dir/etc/polkit-1/rules.d/10-package-test.rules" <<'RULES'
polkit.addRule(function(action, subject) {
  if (subject.user != "tester") return polkit.Result.NOT_HANDLED;
  if (action.id == "com.morvelhavenlab.pylondex.set-password" ||
      action.id == "com.morvelhavenlab.pylondex.lock-usb-access") return polkit.Result.YES;
  if (action.id == "com.morvelhavenlab.pylondex.lock-usb-drives") return polkit.Result.NO;
  return polkit.Result.NOT_HANDLED;
});
RULES
# Each started as chroot, which execs it: its id in pids is the daemon's own.
chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin dbus-daemon --system --nofork --nopidfile \
  >"$work/system-bus.log" 2>&1 &
pids+=($!)
bus_has() {
  in_chroot dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    "string:$1" 2>/dev/null | grep -q 'boolean true'
}
# The process that owns the name $1 on the copy's system bus (a service the bus started); nothing
# when no process owns it.
bus_owner_pid() {
  { in_chroot dbus-send --system --print-reply=literal --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" 2>/dev/null || true; } | awk '{print $2}'
}
for _ in $(seq 100); do [ -S "$chroot_dir/run/dbus/system_bus_socket" ] && break; sleep 0.1; done
chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin /usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do bus_has org.freedesktop.PolicyKit1 && break; sleep 0.1; done
bus_has org.freedesktop.PolicyKit1 || fail "polkitd did not come on the copy's system bus"
# ask METHOD ARGUMENT...: the helper's answer to tester's call.
ask() {
  local method=$1
  shift
  chroot --userspec=tester:tester "$chroot_dir" env -i PATH=/usr/bin:/bin \
    dbus-send --system --print-reply=literal --reply-timeout=60000 --dest=com.morvelhavenlab.Pylondex.Helper \
    /com/morvelhavenlab/Pylondex/Helper "com.morvelhavenlab.Pylondex.Helper1.$method" "$@" 2>&1 | tr -d ' '
}
helper_rules=$chroot_dir/etc/udev/rules.d/99-pylondex-usb-storage.rules
: >"$chroot_dir/var/log/udevadm-calls"
answer=$(ask SetPassword string: string:Keldrum-7)
[ "$answer" = done ] && pass "tester set the protection password through the helper" ||
  fail "setting the password answered '$answer'"
[ "$(stat -c %a "$chroot_dir/var/lib/pylondex/password.hive" 2>/dev/null)" = 600 ] &&
  pass "the password's digest is root's alone" || fail "no password hive of mode 600"
answer=$(ask SetAccessControl boolean:true string:Keldrum-7)
if [ "$answer" = done ] && grep -q 'blockdev --setro' "$helper_rules" 2>/dev/null &&
   grep -qx 'control --reload' "$chroot_dir/var/log/udevadm-calls"; then
  pass "tester locked USB access control: the rules file written, udev told"
else
  fail "locking access control answered '$answer'; rules: $(cat "$helper_rules" 2>&1)"
fi
cp "$helper_rules" "$work/locked.rules" 2>/dev/null || true
answer=$(ask SetDriveLock boolean:true string:Keldrum-7)
[ "$answer" = refused ] && cmp -s "$work/locked.rules" "$helper_rules" &&
  pass "the drive lock refused by the rule, nothing written" || fail "the refused drive lock answered '$answer'"
answer=$(ask SetAccessControl boolean:false string:Keldrum-7)
[ "$answer" = done ] && [ ! -e "$helper_rules" ] && pass "tester opened USB access control: the rules file removed" ||
  fail "opening access control answered '$answer'"
# The helper, the bus and polkitd end; the copy is as before but for the password.
helper_pid=$(bus_owner_pid com.morvelhavenlab.Pylondex.Helper)
[ -z "$helper_pid" ] || kill "$helper_pid" 2>/dev/null || true
for pid in "${pids[@]: -2}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
rm -f "$chroot_dir/etc/polkit-1/rules.d/10-package-test.rules" "$chroot_dir/var/lib/pylondex/password.hive"
if [ "$failures" -ne 0 ]; then
  echo "-- the system bus said:"; cat "$work/system-bus.log"
  echo "-- polkitd said:"; cat "$work/polkitd.log"
fi

# The scan from a command line, as the user: a folder that stands for a stick, scanned, then
# cleaned through the user's quarantine.
step "pylondex-scan as the user tester"
mkdir -p "$chroot_dir/home/tester/stick/docs"
printf 'WScript\n' >"$chroot_dir/home/tester/stick/docs/tool.vbs"
printf 'kept\n' >"$chroot_dir/home/tester/stick/docs/notes.txt"
chroot "$chroot_dir" chown -R tester:tester /home/tester/stick
scan_as_user() {
  chroot --userspec=tester:tester "$chroot_dir" env -i PATH=/usr/bin:/bin HOME=/home/tester USER=tester LANG=C.UTF-8 \
    pylondex-scan "$@" 2>>"$work/scan.log"
}
scan_status=0
scan_out=$(scan_as_user /home/tester/stick) || scan_status=$?
[ "$scan_status" -eq 1 ] && [ "$scan_out" = "/home/tester/stick/docs/tool.vbs: threat" ] &&
  pass "pylondex-scan finds the threat and ends with 1" || fail "pylondex-scan said '$scan_out' and ended with $scan_status"
scan_status=0
scan_out=$(scan_as_user --json --delete /home/tester/stick) || scan_status=$?
[ "$scan_status" -eq 1 ] && [ "$scan_out" = '{"path":"/home/tester/stick/docs/tool.vbs","kind":"threat","action":"deleted"}' ] &&
  [ ! -e "$chroot_dir/home/tester/stick/docs/tool.vbs" ] && [ -f "$chroot_dir/home/tester/stick/docs/notes.txt" ] &&
  [ -f "$chroot_dir/home/tester/.local/share/Morvelhaven Lab/Pylondex/quarantine/tool.vbs.qua" ] &&
  pass "pylondex-scan --delete sends the threat to the user's quarantine" ||
  fail "pylondex-scan --json --delete said '$scan_out', ended with $scan_status: $(cat "$work/scan.log")"
scan_status=0
scan_as_user /home/tester/nothing-here >/dev/null || scan_status=$?
[ "$scan_status" -eq 2 ] && pass "pylondex-scan ends with 2 for a missing folder" || fail "a missing folder ended with $scan_status"

# The cleaning station, a system service an administrator enables: its installed unit first, read
# the way systemd reads it (the copy runs no systemd).
step "the cleaning station's installed unit"
station_unit=/lib/systemd/system/pylondex-station.service
unit_setting() { sed -n "s/^$1=//p" "$chroot_dir$station_unit" 2>/dev/null | head -1; }
station_command=$(unit_setting ExecStart)
[ "$station_command" = /usr/libexec/pylondex/pylondex-station ] && [ -x "$chroot_dir$station_command" ] &&
  pass "the unit starts the installed program $station_command" || fail "the unit's ExecStart is '$station_command'"
[ -z "$(unit_setting User)" ] || fail "the unit runs the station as $(unit_setting User), this test as root"
if [ -x "$chroot_dir/usr/bin/systemd-analyze" ]; then
  # It also fails for an ExecStart that names no executable file in the copy.
  verified=$(in_chroot systemd-analyze verify --man=no "$station_unit" 2>&1) && [ -z "$verified" ] &&
    pass "systemd-analyze verify finds nothing wrong in the installed unit" || fail "systemd-analyze verify: $verified"
else
  echo "note: the package brought no systemd into the copy, so the unit is not verified"
fi
station_link=/etc/systemd/system/multi-user.target.wants/pylondex-station.service
[ ! -e "$chroot_dir$station_link" ] && [ ! -L "$chroot_dir$station_link" ] && pass "installation left the station off" ||
  fail "installation enabled the station"
station_conf=/etc/pylondex/station.conf
conffiles=$(in_chroot dpkg-query -W -f='${Conffiles}\n' pylondex)
grep -q "^ $station_conf " <<<"$conffiles" &&
  [ -z "$(grep -Ev '^[[:space:]]*(#|$)' "$chroot_dir$station_conf")" ] &&
  pass "$station_conf is a configuration file of the package, every setting at its default" ||
  fail "$station_conf is no configuration file of the package, or sets something"

# The installed station run as its unit runs it: as root (the unit names no user), ExecStart's
# command line in an empty environment with nothing on its input, and of the unit's protections
# those a copy without systemd allows: PrivateNetwork (a network namespace of its own); in a mount
# namespace of its own ProtectSystem=strict with the unit's ReadWritePaths, ProtectHome and
# PrivateTmp (which hides the virtual screen's socket too); then UMask, CapabilityBoundingSet,
# NoNewPrivileges, MemoryDenyWriteExecute, SystemCallFilter with SystemCallErrorNumber=EPERM,
# SystemCallArchitectures=native and RestrictAddressFamilies (scripts/lib/unit_sandbox.py). Not
# applied here: LockPersonality, RestrictNamespaces, RestrictRealtime, RestrictSUIDSGID,
# PrivateDevices, ProtectKernelTunables/Modules/Logs, ProtectControlGroups, ProtectClock and
# ProtectHostname (beyond what the system-call filter denies anyway), and StateDirectory (the
# package's postinst makes /var/lib/pylondex, as systemd would); systemd-analyze verify has read
# them. The journal is a stand-in of this test's own at the journal's socket.
cat >"$work/as-unit.sh" <<'EOF'
# as-unit.sh ROOT READ_WRITE_PATHS SANDBOX_ARGUMENT...: in a mount namespace of its own.
set -e
root=$1 writable=$2
shift 2
mount --rbind "$root" "$root"
mount -o remount,bind,ro "$root"
for place in $writable; do
  place=${place#-}  # "-": a place that may be missing
  if [ -d "$root$place" ]; then
    mount --rbind "$root$place" "$root$place"
    mount -o remount,bind,rw "$root$place"
  fi
done
for place in /tmp /var/tmp; do mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root$place"; done
for place in /home /root /run/user; do
  if [ -d "$root$place" ]; then mount -t tmpfs -o ro,mode=000 tmpfs "$root$place"; fi
done
exec /usr/bin/python3 "$@"
EOF
# Started in the background; output into the log NAME. Each step execs the next, so that the
# background job's process id is the station's.
start_station() {
  exec unshare --mount --propagation private --net sh "$work/as-unit.sh" "$chroot_dir" "$(unit_setting ReadWritePaths)" \
    "$root/scripts/lib/unit_sandbox.py" "$chroot_dir" "$(unit_setting UMask)" "$(unit_setting CapabilityBoundingSet)" \
    "$(unit_setting SystemCallFilter)" "$(unit_setting RestrictAddressFamilies)" $station_command \
    </dev/null >"$work/$1.log" 2>&1
}
journal_records=$work/journal.records
mkdir -p "$chroot_dir/run/systemd/journal"
/usr/bin/python3 "$root/scripts/lib/journal_stand_in.py" listen "$chroot_dir/run/systemd/journal/socket" "$journal_records" &
pids+=($!)
journal_pid=$!
for _ in $(seq 100); do [ -S "$chroot_dir/run/systemd/journal/socket" ] && break; sleep 0.1; done
# journal_has NAME=VALUE...: a record holds them all (a VALUE ending in * matches its beginning).
journal_has() { /usr/bin/python3 "$root/scripts/lib/journal_stand_in.py" find "$journal_records" "$@" >/dev/null; }
# wait_journal SECONDS NAME=VALUE...
wait_journal() {
  local until=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $until ]; do journal_has "$@" && return 0; sleep 0.2; done
  return 1
}
station_said() { /usr/bin/python3 "$root/scripts/lib/journal_stand_in.py" find "$journal_records" SYSLOG_IDENTIFIER=* || true; }
# Ends the station as systemd stops it (SIGTERM) and answers its exit status.
stop_station() {
  local status=0
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 100); do running "$1" || break; sleep 0.1; done
  running "$1" && { kill -KILL "$1" 2>/dev/null || true; }
  wait "$1" || status=$?
  return "$status"
}

# No USB stick can appear here (no USB hardware, no gadget module). What stands for a drive is a
# file system on a loop device, mounted under /media before the station starts, with an autorun file
# and the program it starts: it is no USB drive, and the station must leave it as it is. (The
# kernel here has no vfat, so it is ext4.) The copy's system bus runs, so that the installed
# udisks2 is real: the station's call starts its udisksd, which (without udev in the copy) lists no
# file system, so nothing is mounted.
step "the cleaning station as its unit runs it, with no desktop"
rm -f "$chroot_dir/run/dbus/system_bus_socket"  # the last bus's, if it left it
chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin dbus-daemon --system --nofork --nopidfile \
  >"$work/station-bus.log" 2>&1 &
pids+=($!)
station_bus_pid=$!
for _ in $(seq 100); do bus_has org.freedesktop.DBus && break; sleep 0.1; done
bus_has org.freedesktop.DBus || fail "the copy's system bus did not start again"
archive=/media/archive
mke2fs -q -F -t ext4 "$work/archive.img" 8M >/dev/null
mkdir -p "$chroot_dir$archive"
mount -o loop,nosuid,nodev,noexec "$work/archive.img" "$chroot_dir$archive"
mounts+=("$chroot_dir$archive")
printf '[autorun]\r\nopen=setup.exe\r\n' >"$chroot_dir$archive/autorun.inf"
printf 'MZ setup\n' >"$chroot_dir$archive/setup.exe"
archive_files=$(cd "$chroot_dir$archive" && find . -path ./lost+found -prune -o -type f -exec md5sum {} + | sort)

start_station station &
station_pid=$!
pids+=("$station_pid")
if wait_journal 30 MESSAGE="Cleaning station started" PRIORITY=6 SYSLOG_IDENTIFIER=pylondex-station; then
  pass "the station started with no desktop, its start record in the journal"
else
  fail "no start record from the station"
fi
# The station sees the file system that stands for a drive.
archive_seen=$(awk -v place="$archive" '$5 == place' "/proc/$station_pid/mountinfo")
# What this test applied of the unit's protections holds for the running station.
station_capabilities=-all$(unit_setting CapabilityBoundingSet | tr 'A-Z ' 'a-z\n' | sed -n 's/^cap_\(.\+\)/,+\1/p' | tr -d '\n')
wanted_bounding=$(setpriv --bounding-set="$station_capabilities" grep '^CapBnd:' /proc/self/status)
grep -qx 'NoNewPrivs:[[:space:]]*1' "/proc/$station_pid/status" && grep -qx "$wanted_bounding" "/proc/$station_pid/status" &&
  grep -qx 'Seccomp:[[:space:]]*2' "/proc/$station_pid/status" &&
  [[ $(awk '$5 == "/" { print $6 }' "/proc/$station_pid/mountinfo" | tail -1) == ro* ]] &&
  pass "it runs with no new privileges, the unit's capabilities ($station_capabilities), its system-call filter and a read-only system" ||
  fail "the station runs without the protections the test gives it"
[ "$(stat -c '%U:%G %a' "$chroot_dir/var/lib/pylondex/quarantine" 2>&1)" = "root:root 700" ] &&
  pass "its quarantine /var/lib/pylondex/quarantine is root's alone" ||
  fail "its quarantine is $(stat -c '%U:%G %a' "$chroot_dir/var/lib/pylondex/quarantine" 2>&1)"
wait_journal 30 MESSAGE="udisks2 answers*" PRIORITY=6 && bus_has org.freedesktop.UDisks2 &&
  pass "the installed udisks2 (udisksd, started by the copy's system bus) answered the station" ||
  fail "the station did not say that udisks2 answered"
station_status=0
stop_station "$station_pid" || station_status=$?
[ "$station_status" -eq 0 ] && journal_has MESSAGE="Cleaning station stopped" PRIORITY=6 &&
  pass "SIGTERM ended the station with 0 and its stop record" || fail "SIGTERM ended the station with $station_status"
# The drive that is no USB drive, present from the start (cleaned, had it been a stick, before the
# station took the signal), and what udisks2 offered, untouched.
[ -n "$archive_seen" ] &&
  [ "$(cd "$chroot_dir$archive" && find . -path ./lost+found -prune -o -type f -exec md5sum {} + | sort)" = "$archive_files" ] &&
  ! journal_has PYLONDEX_STICK=* && ! journal_has MESSAGE="Stick *" &&
  pass "a file system that is not on USB is left alone, and nothing was mounted" ||
  fail "the station touched what is not a USB stick"
! journal_has PRIORITY=3 && ! journal_has PRIORITY=4 && ! journal_has BROKEN=* &&
  pass "no warning or error from the installed settings" || fail "the station warned"
[ ! -s "$work/station.log" ] && pass "every record went to the journal, nothing to its output" ||
  fail "the station wrote to its output: $(cat "$work/station.log")"
[ "$failures" -eq 0 ] || { echo "-- the station said:"; station_said; }

# A machine installed without the package's recommendations has no udisks2: the station says so
# and goes on cleaning what others mount.
step "the cleaning station without udisks2"
udisks_pid=$(bus_owner_pid org.freedesktop.UDisks2)
[ -z "$udisks_pid" ] || kill "$udisks_pid" 2>/dev/null || true
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q udisks2 >"$work/apt-remove-udisks2.log" 2>&1 ||
  { cat "$work/apt-remove-udisks2.log"; fail "apt-get remove udisks2"; }
: >"$journal_records"
start_station station-no-udisks &
station_pid=$!
pids+=("$station_pid")
wait_journal 30 PRIORITY=4 MESSAGE="udisks2 did not list its file systems*" && running "$station_pid" &&
  pass "without udisks2 the station warns that it can't list file systems, and runs on" ||
  fail "without udisks2 the station did not warn, or ended"
station_status=0
stop_station "$station_pid" || station_status=$?
[ "$station_status" -eq 0 ] || fail "without udisks2 the station ended with $station_status"
[ "$failures" -eq 0 ] || { echo "-- the station said:"; station_said; }

# An administrator's settings, in the configuration file, count at the next start: a value the station
# doesn't take is a warning naming its line, a quarantine it can't make an error at the start,
# and without mounting udisks2 is not asked.
step "the cleaning station with an administrator's settings"
conf_lines=$(wc -l <"$chroot_dir$station_conf")
# /srv is there, but the unit lets the station write below /var/lib/pylondex only.
[ -d "$chroot_dir/srv" ] || fail "the copy has no /srv"
printf 'MountSticks = no\nMountDelay = soon\nQuarantine = /srv/quarantine\n' >>"$chroot_dir$station_conf"
: >"$journal_records"
start_station station-settings &
station_pid=$!
pids+=("$station_pid")
wait_journal 30 MESSAGE="Cleaning station started" PRIORITY=6 || fail "no start record with the administrator's settings"
journal_has PRIORITY=4 MESSAGE="$station_conf: line $((conf_lines + 2)): MountDelay must be a number of seconds*" &&
  pass "a value the station doesn't take is a warning that names its line" || fail "no warning for the bad MountDelay"
journal_has PRIORITY=3 MESSAGE="The quarantine /srv/quarantine can't be made*" &&
  [ ! -e "$chroot_dir/srv/quarantine" ] && pass "a quarantine the unit doesn't let it write is an error at the start" ||
  fail "no error for a quarantine that can't be made"
journal_has PRIORITY=6 MESSAGE="Mounting is off*" && pass "MountSticks = no: the station says it mounts nothing" ||
  fail "MountSticks = no was not said"
station_status=0
stop_station "$station_pid" || station_status=$?
[ "$station_status" -eq 0 ] && ! journal_has MESSAGE="udisks2 *" && pass "without mounting it asked udisks2 nothing, and ended with 0" ||
  fail "with MountSticks = no it asked udisks2 or ended with $station_status"
[ "$failures" -eq 0 ] || { echo "-- the station said:"; station_said; }

# Where no journal listens (a machine without journald, or the program started by hand), each record
# is one line on its standard error.
kill "$journal_pid" 2>/dev/null || true
wait "$journal_pid" 2>/dev/null || true
rm -f "$chroot_dir/run/systemd/journal/socket"
start_station station-no-journal &
station_pid=$!
pids+=("$station_pid")
for _ in $(seq 300); do grep -qs '^Cleaning station started PRIORITY="6"' "$work/station-no-journal.log" && break; sleep 0.1; done
station_status=0
stop_station "$station_pid" || station_status=$?
[ "$station_status" -eq 0 ] &&
  grep -q "^$station_conf: line $((conf_lines + 2)): MountDelay must be .* PRIORITY=\"4\" SYSLOG_IDENTIFIER=\"pylondex-station\"$" \
    "$work/station-no-journal.log" &&
  grep -q '^Cleaning station stopped PRIORITY="6"' "$work/station-no-journal.log" &&
  pass "without a journal each record is a line on standard error" ||
  fail "without a journal the station ended with $station_status and said: $(cat "$work/station-no-journal.log")"
umount "$chroot_dir$archive"
for name in org.freedesktop.UDisks2 org.freedesktop.PolicyKit1; do
  pid=$(bus_owner_pid "$name")
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
done
kill "$station_bus_pid" 2>/dev/null || true
wait "$station_bus_pid" 2>/dev/null || true

# The administrator enables it, as README tells; its enabling and its quarantine go with the purge.
in_chroot systemctl enable pylondex-station.service >"$work/enable.log" 2>&1 &&
  [ "$(readlink "$chroot_dir$station_link")" = "$station_unit" ] &&
  pass "systemctl enable pylondex-station.service links it into the machine's start" ||
  fail "systemctl enable: $(cat "$work/enable.log")"

# What the program leaves for removal to deal with: the data-protection rules file and the update
# program's report in the program folder, as they are when an administrator used them; and the
# user's own data, which stays.
step "apt-get remove"
mkdir -p "$chroot_dir/etc/udev/rules.d"
printf 'SUBSYSTEM=="block", ENV{ID_BUS}=="usb", RUN+="/sbin/blockdev --setro $devnode"\n' \
  >"$chroot_dir/etc/udev/rules.d/99-pylondex-usb-storage.rules"
cp "$chroot_dir/etc/udev/rules.d/99-pylondex-usb-storage.rules" "$work/rules"
printf '[morvelhaven]\nupdate=false\n' >"$chroot_dir/usr/lib/pylondex/config.ini"
user_files=$(cd "$chroot_dir/home/tester" && find . -type f | sort)
[ -n "$user_files" ] || fail "the program wrote nothing into the user's home"
# A program running at removal (started at log-in) ends.
start_as_user "$login_exec" running &
running_pid=$!
pids+=("$running_pid")
for _ in $(seq 150); do [ -e "$chroot_dir/tmp/runtime-tester/PylondexMutex" ] && break; sleep 0.1; done
: >"$chroot_dir/var/log/udevadm-calls"
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q pylondex >"$work/apt-remove.log" 2>&1 ||
  { cat "$work/apt-remove.log"; fail "apt-get remove"; }
if running "$running_pid"; then
  fail "the program running at removal is still running"
  stop_program "$running_pid"
else
  pass "the program running at removal ended"
fi
for path in /usr/lib/pylondex /usr/bin/pylondex /usr/bin/pylondex-scan /usr/share/applications/pylondex.desktop \
            /usr/share/icons/hicolor/48x48/apps/pylondex.png /etc/udev/rules.d/99-pylondex-usb-storage.rules \
            /usr/libexec/pylondex "$station_unit"; do
  if [ -e "$chroot_dir$path" ] || [ -L "$chroot_dir$path" ]; then fail "$path is left after removal"; fi
done
# The autostart entry is a configuration file: it stays until the purge, passed over for its TryExec.
grep -qx "TryExec=/usr/lib/pylondex/Pylondex" "$chroot_dir/etc/xdg/autostart/pylondex.desktop" 2>/dev/null &&
  pass "the autostart entry stays until the purge, naming the removed program as its TryExec" ||
  fail "the autostart entry did not stay with its TryExec"
cmp -s "$work/rules" "$chroot_dir/var/lib/pylondex/99-pylondex-usb-storage.rules.removed" &&
  pass "removal set the rules file aside in /var/lib/pylondex" || fail "removal did not set the rules file aside"
grep -qx 'control --reload' "$chroot_dir/var/log/udevadm-calls" &&
  grep -qx 'trigger --subsystem-match=block --action=change' "$chroot_dir/var/log/udevadm-calls" &&
  pass "removal told udev" || fail "removal did not tell udev: $(cat "$chroot_dir/var/log/udevadm-calls")"
[ "$(cd "$chroot_dir/home/tester" && find . -type f | sort)" = "$user_files" ] &&
  pass "the user's own data stays" || fail "removal touched the user's data"
# The station's quarantine is in the machine hive's folder, and its settings are a configuration file.
[ -d "$chroot_dir/var/lib/pylondex/quarantine" ] && grep -qx 'MountSticks = no' "$chroot_dir$station_conf" &&
  pass "the station's quarantine and the administrator's settings stay until the purge" ||
  fail "removal took the station's quarantine or settings"

step "apt-get install again"
: >"$chroot_dir/var/log/udevadm-calls"
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" >"$work/apt-reinstall.log" 2>&1 ||
  { cat "$work/apt-reinstall.log"; fail "apt-get install again"; }
cmp -s "$work/rules" "$chroot_dir/etc/udev/rules.d/99-pylondex-usb-storage.rules" &&
  grep -qx 'control --reload' "$chroot_dir/var/log/udevadm-calls" &&
  pass "installing again put the rules back and told udev" || fail "installing again did not put the rules back"
grep -qx 'MountSticks = no' "$chroot_dir$station_conf" && pass "installing again kept the administrator's station settings" ||
  fail "installing again replaced the administrator's station settings"

# An upgrade (here the same package again) clears the requests an older version left in the program
# folder, in any spelling the program reads.
step "apt-get install --reinstall, over an old update report"
printf '[MorvelHaven]\r\nUPDATE = TRUE\r\n' >"$chroot_dir/usr/lib/pylondex/Config.INI"
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get install --reinstall -y -q "/tmp/$(basename "$deb")" \
  >"$work/apt-reinstall2.log" 2>&1 || { cat "$work/apt-reinstall2.log"; fail "apt-get install --reinstall"; }
[ ! -e "$chroot_dir/usr/lib/pylondex/Config.INI" ] && pass "the upgrade removed the old update report" ||
  fail "the upgrade left the old update report"

step "apt-get purge"
: >"$chroot_dir/var/log/udevadm-calls"
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q pylondex >"$work/apt-purge.log" 2>&1 ||
  { cat "$work/apt-purge.log"; fail "apt-get purge"; }
grep -qx 'control --reload' "$chroot_dir/var/log/udevadm-calls" || fail "purge did not tell udev"
# Nothing of the package is left outside the user's home and the package tools' own records.
left=$(cd "$chroot_dir" && find . -xdev \( -path ./home -o -path ./var/cache/apt -o -path ./var/lib/dpkg \
  -o -path ./var/log -o -path ./tmp -o -path ./proc -o -path ./dev \) -prune -o -iname '*pylondex*' -print)
[ -z "$left" ] && pass "purge left nothing of the package" || fail "purge left: $left"
[ ! -e "$chroot_dir/var/lib/pylondex" ] && [ ! -L "$chroot_dir$station_link" ] && [ ! -e "$chroot_dir$station_conf" ] &&
  pass "purge deleted the station's quarantine, settings and enabling" || fail "purge left some of the station"
[ "$(cd "$chroot_dir/home/tester" && find . -type f | sort)" = "$user_files" ] || fail "purge touched the user's data"
in_chroot dpkg-query -W -f='${db:Status-Status}' pylondex 2>/dev/null | grep -qv '^not-installed$' &&
  fail "dpkg still lists pylondex" || true

step "done"
echo "package test of $(basename "$deb") took $(($(date +%s) - started)) s"
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
