# Sourced by scripts/screenshots.sh and tests/journeys/run_journey.sh: a virtual screen with a window
# manager and a tray host, and a temporary system for the program (home, XDG folders, machine hive,
# mount table and sysfs, udev rules folder, a stand-in udevadm). The caller sets $work (a temporary
# folder it removes at the end) and the array pids (processes it ends at the end).

desktop_width=1280 desktop_height=800
# The tray icon: the last one in trayer's strip at the bottom right.
tray_icon_x=$((desktop_width - 14)) tray_icon_y=$((desktop_height - 16))

# wait_for WHAT COMMAND...: runs COMMAND every tenth of a second until it succeeds, for at most a
# minute (a machine busy with a whole test suite starts things slowly); then says what never came,
# shows the logs in $work and fails.
wait_for() {
  local what=$1 _ log
  shift
  for _ in $(seq 600); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "Gave up waiting for $what." >&2
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "---- $log ----"; tail -20 "$log"; } >&2
  done
  return 1
}

# Xvfb on a free display (DISPLAY is exported), and openbox, which draws the frames and publishes
# the work area above the panel.
# Another X server starting at the same moment can take the display Xvfb chose: that Xvfb never
# answers, or answers for a moment and then openbox can't open the display; the screen and its
# window manager are then started again (three tries).
start_virtual_screen() {
  local attempt xvfb openbox
  for attempt in 1 2 3; do
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${desktop_width}x${desktop_height}x24" -nolisten tcp 3>"$work/display" \
      >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    pids+=("$xvfb")
    wait_for "the virtual screen" test -s "$work/display"
    export DISPLAY=":$(head -1 "$work/display")"
    if x_server_answers "$xvfb"; then
      openbox >"$work/openbox.log" 2>&1 &
      openbox=$!
      pids+=("$openbox")
      window_manager_comes "$openbox" "$xvfb" && return 0
      kill "$openbox" 2>/dev/null || true
    fi
    kill "$xvfb" 2>/dev/null || true
  done
  echo "The virtual screen never answered with its window manager." >&2
  for log in "$work"/xvfb.log "$work"/openbox.log; do
    [ -s "$log" ] && { echo "---- $log ----"; tail -20 "$log"; } >&2
  done
  return 1
}
# True once openbox (process `openbox`) manages the screen of Xvfb (process `xvfb`); false as soon
# as either is gone, or after a minute.
window_manager_comes() {
  local _
  for _ in $(seq 600); do
    window_manager_running && return 0
    kill -0 "$1" 2>/dev/null && kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# True once the X server on DISPLAY answers; false as soon as its process `pid` is gone, or after 10 s.
x_server_answers() {
  local _
  for _ in $(seq 100); do
    xprop -root >/dev/null 2>&1 && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# trayer along the screen's bottom edge: the tray host. Its pid is in $trayer_pid.
start_tray_host() {
  trayer --edge bottom --align right --widthtype pixel --width 160 --height 32 --SetDockType true \
    --SetPartialStrut true --transparent false --tint 0x2b3a36 >"$work/trayer.log" 2>&1 &
  pids+=($!)
  trayer_pid=$!
  wait_for "the tray host" xdotool search --classname trayer
}

# weston's headless backend as a Wayland desktop of the same size, with no X server: its desktop
# shell, a panel along the top, places the windows. WAYLAND_DISPLAY is exported and DISPLAY unset, so
# the program can only be a Wayland client. Call after use_temporary_system: the compositor's socket
# is in the program's runtime folder. --debug lets weston-screenshooter take pictures.
start_wayland_compositor() {
  local socket=wayland-journey
  weston --backend=headless-backend.so --use-pixman --width="$desktop_width" --height="$desktop_height" \
    --socket="$socket" --idle-time=0 --debug >"$work/weston.log" 2>&1 &
  pids+=($!)
  wait_for "the Wayland compositor" test -S "$XDG_RUNTIME_DIR/$socket"
  export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland
  unset DISPLAY
  # The headless compositor offers text input but has no seat, which no desktop lacks: Qt 6.4's
  # Wayland text input then reads the missing seat as soon as a text field draws its cursor, and
  # the program crashes. The toolkit's own compose input is used instead.
  export QT_IM_MODULE=compose
}

# sway's headless backend instead, for the one thing weston's lacks: xdg-activation, with which a
# window that a start from the menu asks to come forward gets the focus. sway refuses to run as
# root: there it runs as nobody, in a runtime folder of its own ($work is opened to it for that).
# WAYLAND_DISPLAY names its socket by path, SWAYSOCK its control socket (swaymsg).
start_sway_compositor() {
  local runtime=$work/sway user=()
  mkdir -p "$runtime"
  chmod 700 "$runtime"
  printf 'output HEADLESS-1 resolution %sx%s\nfocus_on_window_activation focus\n' \
    "$desktop_width" "$desktop_height" >"$runtime/config"
  if [ "$(id -u)" -eq 0 ]; then
    chmod o+x "$work"
    chown -R nobody: "$runtime"
    user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" HOME="$runtime" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${user[@]}" sway -c "$runtime/config" >"$work/sway.log" 2>&1 &
  pids+=($!)
  wait_for "the Wayland compositor" compgen -G "$runtime/sway-ipc.*.sock"
  wait_for "the Wayland compositor's socket" compgen -G "$runtime/wayland-[0-9]"
  WAYLAND_DISPLAY=$(compgen -G "$runtime/wayland-[0-9]" | head -1)
  SWAYSOCK=$(compgen -G "$runtime/sway-ipc.*.sock" | head -1)
  export WAYLAND_DISPLAY SWAYSOCK XDG_SESSION_TYPE=wayland QT_IM_MODULE=compose
  unset DISPLAY
}

# wayland_screenshot FILE: the compositor's whole screen as a PNG.
wayland_screenshot() {
  local shots
  shots=$(mktemp -d)
  (cd "$shots" && weston-screenshooter >/dev/null 2>&1) && mv "$shots"/*.png "$1"
  local status=$?
  rm -rf "$shots"
  return $status
}

# The program's whole world in $work: a home with its XDG folders, the machine hive (writable: the
# user counts as an administrator), a mount table and sysfs the fixture sticks go into (see
# fixture_stick.sh), a udev rules folder instead of /etc/udev, a dconf folder instead of /etc/dconf
# and a stand-in udevadm that notes its calls in $work/udevadm.log instead of calling the real one.
# The program makes the protected changes itself, as far as its rights go (no system bus here).
use_temporary_system() {
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/home/.local/share"
  # The disk clean deletes browser caches: only those of this home.
  export XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
  export PYLONDEX_MACHINE_HIVE_DIR="$work/machine" PYLONDEX_DCONF_DIR="$work/dconf"
  export PYLONDEX_PROTECTED_CHANGES=in-process
  # The desktop's settings in a key file of that home: no session bus is needed to change them.
  export GSETTINGS_BACKEND=keyfile
  export PYLONDEX_MOUNTINFO="$work/mounts/mountinfo" PYLONDEX_SYSFS="$work/sys" FIXTURE_MEDIA="$work/media"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/mounts" "$work/sys/dev/block" "$FIXTURE_MEDIA"
  chmod 700 "$XDG_RUNTIME_DIR"
  : >"$PYLONDEX_MOUNTINFO"
  export PYLONDEX_UDEV_RULES_DIR="$work/udev/rules.d" PATH="$work/bin:$PATH"
  mkdir -p "$work/bin"
  printf '#!/bin/sh\necho "$*" >>"%s/udevadm.log"\n' "$work" >"$work/bin/udevadm"
  chmod +x "$work/bin/udevadm"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE XDG_ACTIVATION_TOKEN
}
