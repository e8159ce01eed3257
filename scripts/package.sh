#!/usr/bin/env bash
# package.sh: installs what is missing, builds the program in release mode for the prefix /usr and
# without the test seams, makes the Debian package with CPack, checks it (lintian, and that the
# package's programs heed no test variable and no tool a caller puts on PATH) and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# A build folder of its own: the run script and the screenshots build with the test seams in build/.
build="$root/build-package"
# Debian's hardening flags (without its debugging information: the package's programs are stripped).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS | sed 's/\(^\| \)-g\( \|$\)/ /')"
options=(-DCMAKE_BUILD_TYPE=Release -DPYLONDEX_BUILD_TESTS=OFF -DPYLONDEX_BUILD_BENCH=OFF -DPYLONDEX_TEST_SEAMS=OFF
         "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
"$root/scripts/build.sh" "$build" "${options[@]}"
# The installed program lives under /usr and reads no test variable, whatever the build was first
# configured with.
cmake -DCMAKE_INSTALL_PREFIX=/usr "${options[@]}" "$build" >/dev/null
"$root/scripts/build.sh" "$build"
out="$build/package"
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out" >"$build/cpack.log") || { cat "$build/cpack.log" >&2; exit 1; }
for deb in "$out"/*.deb; do
  bash "$root/tests/install/package_build_test.sh" "$deb" >&2
done
ls "$out"/*.deb
