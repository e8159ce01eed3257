#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the user's desktop.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DPYLONDEX_BUILD_TESTS=OFF -DPYLONDEX_BUILD_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Keldrum Guardian needs a graphical desktop: no display was found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  exit 1
fi
# Protected changes (the password, the locks, the computer's vaccination) are made by the privileged
# helper on the system bus. A machine with the package installed has it; otherwise the helper of this
# build is registered once, saying what it installs (PYLONDEX_REGISTER_HELPER=no leaves it out: the
# pages then say that the helper is missing).
if [ ! -e /usr/share/dbus-1/system-services/com.morvelhavenlab.Pylondex.Helper.service ] &&
   [ "${PYLONDEX_REGISTER_HELPER:-yes}" != no ]; then
  if ! cmp -s "$root/build/bin/pylondex-helper" /usr/local/libexec/pylondex/pylondex-helper 2>/dev/null; then
    "$root/scripts/helper-registration.sh" install "$root/build" ||
      echo "The helper could not be registered: protected changes will say that it is missing." >&2
  fi
fi
exec "$root/build/bin/Pylondex"
