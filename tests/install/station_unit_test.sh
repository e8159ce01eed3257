#!/bin/sh
# station_unit_test.sh UNIT PROGRAM: the cleaning station's unit passes systemd-analyze verify (with
# its ExecStart pointed at the built program), keeps its hardening, and is enabled by nobody but an
# administrator (an [Install] section, no alias that would start it otherwise).
set -eu
unit=$1
program=$2
command -v systemd-analyze >/dev/null 2>&1 || { echo "no systemd-analyze"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

sed "s|^ExecStart=.*|ExecStart=$program|" "$unit" >"$work/pylondex-station.service"
# Units it names that this machine may lack (udisks2) are only warnings; errors in its own lines fail.
out=$(SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$work/pylondex-station.service" 2>&1) || true
problems=$(printf '%s\n' "$out" | grep -F "pylondex-station.service:" | grep -v "udisks2.service" || true)
[ -z "$problems" ] || fail "systemd-analyze verify: $problems"

for setting in ProtectSystem=strict ReadWritePaths=/var/lib/pylondex NoNewPrivileges=yes ProtectHome=yes \
               PrivateNetwork=yes RestrictAddressFamilies=AF_UNIX MemoryDenyWriteExecute=yes; do
  grep -q "^${setting}" "$unit" || fail "the unit lacks $setting"
done
grep -q '^WantedBy=multi-user.target$' "$unit" || fail "the unit can't be enabled for the machine's start"
grep -qE '^(Alias|RequiredBy|UpheldBy)=' "$unit" && fail "the unit is started by something other than its enabling"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "pylondex-station.service verified"
