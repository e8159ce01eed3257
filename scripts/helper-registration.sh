#!/usr/bin/env bash
# helper-registration.sh install|remove BUILD_DIR: makes the privileged helper of a source build
# reachable on this machine's system bus, as the Debian package does, or takes it away again.
# Installs (through sudo when not root):
#   /usr/local/libexec/pylondex/pylondex-helper                 the helper, copied from BUILD_DIR/bin
#   /etc/dbus-1/system.d/com.morvelhavenlab.Pylondex.Helper.conf    who may own and call its bus name
#   /usr/local/share/dbus-1/system-services/com.morvelhavenlab.Pylondex.Helper.service  its activation
#   /usr/share/polkit-1/actions/com.morvelhavenlab.pylondex.policy   its polkit actions
# then asks the system bus to read its configuration again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
action=${1:-} build=${2:-$root/build}

helper=/usr/local/libexec/pylondex/pylondex-helper
policy=/etc/dbus-1/system.d/com.morvelhavenlab.Pylondex.Helper.conf
service=/usr/local/share/dbus-1/system-services/com.morvelhavenlab.Pylondex.Helper.service
actions=/usr/share/polkit-1/actions/com.morvelhavenlab.pylondex.policy

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

reload_bus() {
  $sudo /usr/bin/dbus-send --system --type=method_call --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.ReloadConfig >/dev/null 2>&1 || true
}

case "$action" in
  install)
    [ -x "$build/bin/pylondex-helper" ] || { echo "No helper at $build/bin/pylondex-helper: build first." >&2; exit 1; }
    echo "Registering the privileged helper of this build with the system bus and polkit:"
    printf '  %s\n' "$helper" "$policy" "$service" "$actions"
    echo "Take it away with: bash scripts/helper-registration.sh remove"
    $sudo install -D -m 0755 "$build/bin/pylondex-helper" "$helper"
    $sudo install -D -m 0644 "$root/res/system/com.morvelhavenlab.Pylondex.Helper.conf" "$policy"
    $sudo install -D -m 0644 "$root/res/system/com.morvelhavenlab.pylondex.policy" "$actions"
    sed "s|@PYLONDEX_HELPER_PATH@|$helper|; /^SystemdService=/d" \
      "$root/res/system/com.morvelhavenlab.Pylondex.Helper.service.in" | $sudo install -D -m 0644 /dev/stdin "$service"
    reload_bus
    ;;
  remove)
    $sudo rm -f "$helper" "$policy" "$service" "$actions"
    $sudo rmdir /usr/local/libexec/pylondex 2>/dev/null || true
    reload_bus
    echo "The helper of the source build is taken away."
    ;;
  *)
    echo "usage: $0 install|remove [BUILD_DIR]" >&2
    exit 2
    ;;
esac
