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
exec "$root/build/bin/Pylondex"
