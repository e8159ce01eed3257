#!/usr/bin/env bash
# system_bus_test.sh HELPER PROBE SOURCE_ROOT: the protected changes through the real components.
# A system bus of the test's own with Debian's polkitd on it, in a private mount namespace
# (scripts/lib/private_system_bus.sh), the helper started by the bus, and the client the window
# uses run as an ordinary user made for the test. Exit 77 (skipped) without root or without the
# components.
set -euo pipefail

helper=$1 probe=$2 root=$3
PRIVATE_BUS_SOURCE=$root
source "$root/scripts/lib/private_system_bus.sh"
enter_private_namespace "$0" "$@"
user=$private_user

work=$(mktemp -d /tmp/pylondex-system-bus.XXXXXX)
pids=()
trap end_private_system_bus EXIT
fail() { echo "FAIL: $*"; show_private_system_bus_logs; exit 1; }

# The test's rule: the password and access control allowed, the drive lock refused.
cat >"$work/test.rules" <<RULES
polkit.addRule(function(action, subject) {
  if (subject.user != "$user") return polkit.Result.NOT_HANDLED;
  if (action.id == "com.morvelhavenlab.pylondex.set-password" ||
      action.id == "com.morvelhavenlab.pylondex.lock-usb-access") return polkit.Result.YES;
  if (action.id == "com.morvelhavenlab.pylondex.lock-usb-drives") return polkit.Result.NO;
  return polkit.Result.NOT_HANDLED;
});
RULES
start_private_system_bus "$helper" "$work/test.rules" || fail "the system bus did not come up"
cp "$probe" "$work/bin/helper_probe"
chmod 755 "$work/bin/helper_probe"

as_user() { as_private_user ASAN_OPTIONS=detect_leaks=0 "$@"; }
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
# udev was told, where the machine has a udevadm (its stand-in notes the calls).
if [ -e "$work/udevadm" ]; then
  [ "$(cat "$work/udevadm.log")" = "$(printf 'control --reload\ntrigger --subsystem-match=block --action=change')" ] ||
    fail "udevadm was called otherwise: $(cat "$work/udevadm.log" 2>/dev/null)"
fi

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
