#!/usr/bin/env bash
# Builds in release mode and runs every benchmark, one after another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-rel" -DCMAKE_BUILD_TYPE=Release -DPYLONDEX_BUILD_TESTS=OFF
status=0
for bench in $(find "$root/build-rel/bench" -type f -executable -name '*_bench' | sort); do
  "$bench" || status=1
done
exit $status
