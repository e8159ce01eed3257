# Sourced by tests/helper/system_bus_test.sh and tests/journeys/run_journey.sh: the protected changes'
# real road on this machine without touching it. In a private mount namespace, the machine hive's
# folder, the udev rules folder, the dconf folder, polkit's actions and rules folders and the
# shadow file are temporary ones of the caller; a dbus-daemon of the caller is the system bus (on
# the system's own socket path, /run/dbus/system_bus_socket, in the namespace), with
# the helper's bus policy and an activation file for the helper given; Debian's polkitd runs on it
# with the program's actions and the caller's rules. Two users are made for the tests (once, kept):
# the ordinary user $private_user, and $private_admin, whose password is $private_admin_password in
# this namespace's shadow file alone. The caller sets $work (a temporary folder of its own, removed
# at the end) and the array pids (processes ended at the end), and ends with end_private_system_bus.

private_user=pylondex-test
private_admin=pylondex-admin
private_admin_password=Keldrum-Admin-5
private_mounts=()
private_made=()

# enter_private_namespace SCRIPT ARGUMENT...: returns inside a private mount namespace, where SCRIPT
# runs again with its arguments; outside it exits 77 (skipped) without root, without the
# components or where mount namespaces are refused.
enter_private_namespace() {
  [ "${PYLONDEX_PRIVATE_NAMESPACE:-}" = 1 ] && return 0
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: the real system bus road needs root"; exit 77; }
  local tool
  for tool in dbus-daemon /usr/lib/polkit-1/polkitd setpriv unshare dbus-send useradd openssl; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
  done
  unshare -m true 2>/dev/null || { echo "SKIP: mount namespaces are refused here"; exit 77; }
  PYLONDEX_PRIVATE_NAMESPACE=1 exec unshare -m --propagation private bash "$@"
}

private_bind() {
  mount --bind "$1" "$2"
  private_mounts=("$2" "${private_mounts[@]}")
}

# as_private_user VARIABLE=VALUE... COMMAND...: runs as the ordinary user, in an environment of
# nothing else.
as_private_user() {
  setpriv --reuid="$private_user" --regid="$private_user" --clear-groups --inh-caps=-all env -i "$@"
}

# start_private_system_bus HELPER RULES: the helper program HELPER (copied where every user may
# run it) activated by the bus, the polkit rules file RULES; exports DBUS_SYSTEM_BUS_ADDRESS. Where
# the machine has a udevadm, a stand-in takes its place and notes the helper's calls in
# $work/udevadm.log (nothing of the machine's udev is touched); a stand-in udevadm first on the
# PATH the bus hands its services notes in $work/stand-in-ran that it was run, which the helper
# must never do.
start_private_system_bus() {
  local helper=$1 rules=$2 place udevadm=
  mkdir -p "$work"/{machine,rules,dconf,actions,polkit-rules,services,system.d,bin,stand-in,run-dbus}
  chmod 755 "$work" "$work/machine" "$work/bin" "$work/run-dbus"

  # The places the helper writes, polkit's, and the system bus's socket, each a temporary folder
  # now. The socket is where every program looks for the system bus, also polkit's setuid
  # authentication helper, which ignores the environment.
  for place in /var/lib/pylondex /etc/udev/rules.d /etc/dconf /run/dbus; do
    if [ ! -d "$place" ]; then mkdir -p "$place"; private_made=("$place" "${private_made[@]}"); fi
  done
  private_bind "$work/machine" /var/lib/pylondex
  private_bind "$work/rules" /etc/udev/rules.d
  private_bind "$work/dconf" /etc/dconf
  private_bind "$work/run-dbus" /run/dbus
  cp "$PRIVATE_BUS_SOURCE/res/system/com.morvelhavenlab.pylondex.policy" "$work/actions/"
  private_bind "$work/actions" /usr/share/polkit-1/actions
  cp "$rules" "$work/polkit-rules/10-pylondex-test.rules"
  chmod -R a+rX "$work/polkit-rules" "$work/actions"
  private_bind "$work/polkit-rules" /etc/polkit-1/rules.d

  # The users, and the administrator's password in this namespace's shadow file.
  id "$private_user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$private_user"
  id "$private_admin" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$private_admin"
  local hash
  hash=$(openssl passwd -6 "$private_admin_password")
  awk -F: -v OFS=: -v user="$private_admin" -v hash="$hash" '$1 == user { $2 = hash } { print }' /etc/shadow \
    >"$work/shadow"
  chmod 640 "$work/shadow"
  chown --reference=/etc/shadow "$work/shadow"
  private_bind "$work/shadow" /etc/shadow

  cp "$helper" "$work/bin/pylondex-helper"
  chmod 755 "$work/bin/pylondex-helper"

  for place in /usr/sbin/udevadm /usr/bin/udevadm /sbin/udevadm /bin/udevadm; do
    [ -e "$place" ] && { udevadm=$place; break; }
  done
  if [ -n "$udevadm" ]; then
    printf '#!/bin/sh\necho "$*" >>%s/udevadm.log\n' "$work" >"$work/udevadm"
    chmod 755 "$work/udevadm"
    private_bind "$work/udevadm" "$udevadm"
  fi
  printf '#!/bin/sh\ntouch %s/stand-in-ran\n' "$work" >"$work/stand-in/udevadm"
  chmod 755 "$work/stand-in/udevadm"

  cp "$PRIVATE_BUS_SOURCE/res/system/com.morvelhavenlab.Pylondex.Helper.conf" "$work/system.d/"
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
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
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
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
  PATH="$work/stand-in:$PATH" dbus-daemon --config-file="$work/bus.conf" --nofork >"$work/bus.log" 2>&1 &
  pids+=($!)
  local _
  for _ in $(seq 100); do [ -S "$work/run-dbus/system_bus_socket" ] && break; sleep 0.1; done
  [ -S "$work/run-dbus/system_bus_socket" ] || { echo "The private system bus did not start." >&2; return 1; }
  /usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true' && return 0
    sleep 0.1
  done
  echo "polkitd did not come on the private system bus." >&2
  return 1
}

# The logs of the bus and of polkitd, for a failure.
show_private_system_bus_logs() {
  echo "--- bus"; cat "$work/bus.log" 2>/dev/null || true
  echo "--- polkitd"; cat "$work/polkitd.log" 2>/dev/null || true
}

# The caller's end (trap end_private_system_bus EXIT): ends the processes in pids, takes the mounts
# away and the folders that were made for them, and removes $work.
end_private_system_bus() {
  local pid place
  # The helper the bus started, first: it would outlive the bus until its idle time ran out.
  pid=$(dbus-send --system --print-reply=literal --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:com.morvelhavenlab.Pylondex.Helper 2>/dev/null |
    awk '{ print $2 }') || true
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for place in "${private_mounts[@]}"; do umount "$place" 2>/dev/null || true; done
  for place in "${private_made[@]}"; do rmdir "$place" 2>/dev/null || true; done
  rm -rf "$work"
}
