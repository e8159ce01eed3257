#!/usr/bin/env bash
# run_journey.sh JOURNEY.py [OUTPUT_FOLDER]: runs one journey against the real program and tears
# everything down afterwards, also when the journey fails or overruns.
#
# It starts a virtual screen (Xvfb, openbox, trayer), gives the program a temporary system of its
# own (scripts/lib/virtual_desktop.sh), starts a D-Bus session with the accessibility bus, and runs
# JOURNEY.py with Debian's /usr/bin/python3 (the one python3-pyatspi installs for). The journey
# starts the program itself through journey.py. The program is $PYLONDEX_EXECUTABLE, else the test
# build's. On failure the virtual screen is saved as OUTPUT_FOLDER/<journey>-failure.png (default:
# the current folder; <journey>-wayland-failure.png under Wayland) and the program's standard error
# is printed. The journey gets $JOURNEY_TIME_LIMIT seconds (default 240). With JOURNEY_SESSION=wayland
# the screen is weston's headless Wayland desktop instead (sway's with JOURNEY_COMPOSITOR=sway), with
# no X server and no tray.
#
# With JOURNEY_SYSTEM_BUS=1 the journey takes the real road of the protected changes: run as root,
# this script makes a private mount namespace with a system bus of its own, Debian's polkitd on it
# with the journey's rules (<journey>.rules, @USER@ and @ADMIN@ standing for the users' names) and
# the helper $PYLONDEX_HELPER activated by the bus (scripts/lib/private_system_bus.sh), then runs
# everything else (screen, session, program, journey) as the ordinary user made for it. The program
# then makes no protected change itself and uses the system's own folders. The journey finds the
# administrator's password in $JOURNEY_ADMIN_PASSWORD. Exit 77 (skipped) without root or the
# components.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${JOURNEY_SYSTEM_BUS:-}" = 1 ] && [ "${1:-}" != --on-session-bus ] && [ "${1:-}" != --as-user ]; then
  PRIVATE_BUS_SOURCE=$root
  source "$root/scripts/lib/private_system_bus.sh"
  enter_private_namespace "$0" "$@"
  [ -x "${PYLONDEX_HELPER:-}" ] || { echo "No helper at PYLONDEX_HELPER: build it first." >&2; exit 1; }
  journey=$(realpath "$1")
  out=$(realpath -m "${2:-$PWD}")
  mkdir -p "$out"
  work=$(mktemp -d /tmp/pylondex-journey-bus.XXXXXX)
  pids=()
  trap end_private_system_bus EXIT
  sed -e "s/@USER@/$private_user/g" -e "s/@ADMIN@/$private_admin/g" "${journey%.py}.rules" >"$work/journey.rules"
  start_private_system_bus "$PYLONDEX_HELPER" "$work/journey.rules" || { show_private_system_bus_logs; exit 1; }
  # The user's part writes its pictures here; they are copied to OUTPUT_FOLDER afterwards.
  mkdir "$work/out"
  chown "$private_user:" "$work/out"
  settings=(PATH=/usr/local/bin:/usr/bin:/bin JOURNEY_SYSTEM_BUS=1 "JOURNEY_ADMIN_PASSWORD=$private_admin_password")
  if [ -e "$work/udevadm" ]; then settings+=("JOURNEY_UDEVADM_LOG=$work/udevadm.log"); fi
  for name in PYLONDEX_EXECUTABLE JOURNEY_TIME_LIMIT JOURNEY_TIMEOUT JOURNEY_SESSION ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    if [ -n "${!name:-}" ]; then settings+=("$name=${!name}"); fi
  done
  status=0
  as_private_user "${settings[@]}" bash "$0" --as-user "$journey" "$work/out" || status=$?
  if [ "$status" -ne 0 ]; then
    cp "$work/out"/*.png "$out/" 2>/dev/null && echo "(The pictures are kept in $out.)" >&2
    show_private_system_bus_logs >&2
  fi
  exit "$status"
fi
if [ "${1:-}" = --as-user ]; then shift; fi

# The launcher has taken its name on the session bus (asking for the name would start another).
accessibility_bus_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q 'boolean true'
}

if [ "${1:-}" = "--on-session-bus" ]; then
  # Second half, inside dbus-run-session: the accessibility bus, then the journey.
  shift
  journey=$1 out=$2 work=$JOURNEY_WORK
  name=$(basename "$journey" .py)
  # The same journey may run on both sessions side by side: each leaves a picture of its own.
  shot=$name
  [ "$JOURNEY_SESSION" = wayland ] && shot=$name-wayland
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
  bus_launcher=$!
  source "$root/scripts/lib/virtual_desktop.sh"
  wait_for "the accessibility bus" accessibility_bus_up
  status=0
  timeout --kill-after=5 "${JOURNEY_TIME_LIMIT:-240}" /usr/bin/python3 "$journey" || status=$?
  if [ "$status" -ne 0 ]; then
    if [ "$status" -eq 124 ]; then
      echo "The journey $name overran its ${JOURNEY_TIME_LIMIT:-240} seconds." >&2
    else
      echo "The journey $name ended with status $status." >&2
    fi
    if [ "$JOURNEY_SESSION" = wayland ]; then
      wayland_screenshot "$out/$shot-failure.png"
    else
      import -window root "$out/$shot-failure.png" 2>/dev/null
    fi && echo "The virtual screen at the failure: $out/$shot-failure.png" >&2
    echo "---- the program's standard error ----" >&2
    cat "$work/program.log" >&2 2>/dev/null || true
    echo "---- end ----" >&2
  fi
  # A program the journey left running (it failed before quitting it) is ended here.
  if [ -f "$work/program.pids" ]; then
    while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$work/program.pids"
  fi
  kill "$bus_launcher" 2>/dev/null || true
  wait 2>/dev/null || true
  exit "$status"
fi

journey=$(realpath "$1")
out=$(realpath -m "${2:-$PWD}")
mkdir -p "$out"
export PYLONDEX_EXECUTABLE=${PYLONDEX_EXECUTABLE:-$root/build-test/bin/Pylondex}
[ -x "$PYLONDEX_EXECUTABLE" ] || { echo "No program at $PYLONDEX_EXECUTABLE: build it first." >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/scripts/lib/virtual_desktop.sh"
export JOURNEY_SESSION=${JOURNEY_SESSION:-x11}
if [ "$JOURNEY_SESSION" = wayland ]; then
  use_temporary_system
  if [ "${JOURNEY_COMPOSITOR:-weston}" = sway ]; then
    start_sway_compositor
  else
    start_wayland_compositor
  fi
else
  start_virtual_screen
  start_tray_host
  use_temporary_system
  if [ "${JOURNEY_SYSTEM_BUS:-}" = 1 ]; then
    # The helper makes the protected changes, in the system's own folders.
    unset PYLONDEX_PROTECTED_CHANGES PYLONDEX_MACHINE_HIVE_DIR PYLONDEX_UDEV_RULES_DIR PYLONDEX_DCONF_DIR
  fi
  # The journey may take the tray away, to meet the program without one.
  export TRAY_ICON_X=$tray_icon_x TRAY_ICON_Y=$tray_icon_y TRAY_HOST_PID=$trayer_pid
fi
export JOURNEY_WORK=$work JOURNEY_ROOT=$root JOURNEY_OUTPUT=$out
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The sanitizers' leak check counts at the program's end, except for the system libraries' own.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}
# No accessibility bus of the user's desktop: the journey's session has its own.
unset AT_SPI_BUS_ADDRESS
dbus-run-session -- bash "$0" --on-session-bus "$journey" "$out"
