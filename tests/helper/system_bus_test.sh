#!/usr/bin/env bash
# system_bus_test.sh HELPER PROBE SOURCE_ROOT: the protected changes through the real components.
# In a private mount namespace: the machine hive's folder, the udev rules folder, the dconf folder
# and polkit's actions and rules folders are temporary folders of the test; a dbus-daemon of the
# test is the system bus, with the helper's bus policy and its activation file; Debian's polkitd
# runs on it with the program's actions and the test's rules. The client the window uses runs as
# an ordinary user made for the test. Exit 77 (skipped) without root or without the components.
set -euo pipefail

helper=$1 probe=$2 root=$3
user=pylondex-test

if [ "${PYLONDEX_SYSTEM_BUS_TEST_INNER:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: the system-bus test needs root"; exit 77; }
  for tool in dbus-daemon /usr/lib/polkit-1/polkitd setpriv unshare dbus-send; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
  done
  unshare -m true 2>/dev/null || { echo "SKIP: mount namespaces are refused here"; exit 77; }
  PYLONDEX_SYSTEM_BUS_TEST_INNER=1 exec unshare -m --propagation private bash "$0" "$@"
fi

work=$(mktemp -d /tmp/pylondex-system-bus.XXXXXX)
chmod 755 "$work"
pids=()
made=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for place in /usr/share/polkit-1/actions /etc/polkit-1/rules.d /var/lib/pylondex /etc/udev/rules.d /etc/dconf; do
    umount "$place" 2>/dev/null || true
  done
  for place in "${made[@]}"; do rmdir "$place" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- bus"; cat "$work/bus.log" 2>/dev/null || true; echo "--- polkitd"; cat "$work/polkitd.log" 2>/dev/null || true; exit 1; }

# The places the helper writes, and polkit's, each a temporary folder now.
for place in /var/lib/pylondex /etc/udev/rules.d /etc/dconf; do
  if [ ! -d "$place" ]; then mkdir -p "$place"; made=("$place" "${made[@]}"); fi
done
mkdir -p "$work"/{machine,rules,dconf,actions,polkit-rules,services,system.d,bin,stand-in}
chmod 755 "$work/machine"
mount --bind "$work/machine" /var/lib/pylondex
mount --bind "$work/rules" /etc/udev/rules.d
mount --bind "$work/dconf" /etc/dconf
cp "$root/res/system/com.morvelhavenlab.pylondex.policy" "$work/actions/"
mount --bind "$work/actions" /usr/share/polkit-1/actions
cat >"$work/polkit-rules/10-pylondex-test.rules" <<RULES
polkit.addRule(function(action, subject) {
  if (subject.user != "$user") return polkit.Result.NOT_HANDLED;
  if (action.id == "com.morvelhavenlab.pylondex.set-password" ||
      action.id == "com.morvelhavenlab.pylondex.lock-usb-access") return polkit.Result.YES;
  if (action.id == "com.morvelhavenlab.pylondex.lock-usb-drives") return polkit.Result.NO;
  return polkit.Result.NOT_HANDLED;
});
RULES
chmod -R a+rX "$work/polkit-rules" "$work/actions"
mount --bind "$work/polkit-rules" /etc/polkit-1/rules.d

# The ordinary user, and the programs where that user may run them.
id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
cp "$helper" "$work/bin/pylondex-helper"
cp "$probe" "$work/bin/helper_probe"
chmod 755 "$work/bin"/*

# A stand-in udevadm first on the PATH the bus hands its services: the helper must never run it.
printf '#!/bin/sh\ntouch %s/stand-in-ran\n' "$work" >"$work/stand-in/udevadm"
chmod 755 "$work/stand-in/udevadm"

# The system bus of the test, with the helper's own bus policy and activation file.
cp "$root/res/system/com.morvelhavenlab.Pylondex.Helper.conf" "$work/system.d/"
cat >"$work/services/com.morvelhavenlab.Pylondex.Helper.service" <<SERVICE
[D-BUS Service]
Name=com.morvelhavenlab.Pylondex.Helper
Exec=$work/bin/pylondex-helper
User=root
SERVICE
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$work/services</servicedir>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
  <includedir>$work/system.d</includedir>
</busconfig>
CONF
chmod 755 "$work"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system_bus_socket
PATH="$work/stand-in:$PATH" dbus-daemon --config-file="$work/bus.conf" --nofork >"$work/bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/system_bus_socket" ] && break; sleep 0.1; done
[ -S "$work/system_bus_socket" ] || fail "the bus did not start"
/usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done

# Runs the variables and command given as the ordinary user, in an environment of nothing else.
as_user() {
  setpriv --reuid="$user" --regid="$user" --clear-groups --inh-caps=-all env -i ASAN_OPTIONS=detect_leaks=0 "$@"
}
expect() {
  local want=$1; shift
  local got
  got=$(as_user DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" QT_FORCE_STDERR_LOGGING=1 \
    "$work/bin/helper_probe" "$@" 2>"$work/probe.err") || true
  [ "$got" = "$want" ] || { cat "$work/probe.err"; fail "helper_probe $* answered '$got', not '$want'"; }
}

# The user sets the password: allowed by the rule; the digest only root can read.
expect done set-password "" secret
[ -f "$work/machine/password.hive" ] || fail "no password hive"
[ "$(stat -c %a "$work/machine/password.hive")" = 600 ] || fail "the password hive is readable by others"
expect done verify secret
expect wrong-password verify Secret

# Locks USB access control: the rules file written exactly as the program writes it.
expect done lock-access on secret
"$work/bin/helper_probe" rules-text access >"$work/expected.rules"
cmp -s "$work/expected.rules" "$work/rules/99-pylondex-usb-storage.rules" || fail "the rules file differs"
cp "$work/rules/99-pylondex-usb-storage.rules" "$work/locked.rules"

# The drive lock is refused by a rule: nothing is written.
expect refused lock-drives on secret
cmp -s "$work/locked.rules" "$work/rules/99-pylondex-usb-storage.rules" || fail "a refused lock changed the rules"

# Unlocking removes the rules file; the stand-in on the bus's PATH was never run.
expect done lock-access off secret
[ ! -e "$work/rules/99-pylondex-usb-storage.rules" ] || fail "the rules file is still there"
[ ! -e "$work/stand-in-ran" ] || fail "the helper ran a udevadm from PATH"

# The bus policy keeps the helper's name for root: an ordinary user's copy can't take it.
as_user DBUS_STARTER_BUS_TYPE=system DBUS_STARTER_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" "$work/bin/pylondex-helper" \
  2>"$work/user-helper.err" && fail "an ordinary user's helper took the bus name"
grep -q "can't take the name" "$work/user-helper.err" || { cat "$work/user-helper.err"; fail "the user's helper ended otherwise"; }
echo "PASS"
