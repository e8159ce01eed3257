#!/usr/bin/env bash
# package.sh: installs what is missing, builds the program in release mode for the prefix /usr, and
# makes the Debian package with CPack; prints the package's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DPYLONDEX_BUILD_TESTS=OFF -DPYLONDEX_BUILD_BENCH=OFF
# The installed program lives under /usr, whatever the build was first configured with.
cmake -DCMAKE_INSTALL_PREFIX=/usr "$build" >/dev/null
"$root/scripts/build.sh" "$build"
out="$build/package"
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out" >"$build/cpack.log") || { cat "$build/cpack.log" >&2; exit 1; }
ls "$out"/*.deb
