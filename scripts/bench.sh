#!/usr/bin/env bash
# Builds in release mode and runs every benchmark program, one after another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-rel" -DCMAKE_BUILD_TYPE=Release -DPYLONDEX_BUILD_TESTS=OFF
status=0
for program in "$root"/build-rel/bench/*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  "$program" || { echo "$(basename "$program") failed" >&2; status=1; }
done
exit $status
