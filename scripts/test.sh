#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-test" -DCMAKE_BUILD_TYPE=Debug -DPYLONDEX_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$root/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$root/build-test"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
# The fuzz targets (clang, in build-fuzz), each on a bounded number of inputs grown from its seeds:
# about a minute in all; a crash, leak, hang or excess memory fails the test.
"$root/scripts/fuzz.sh" --runs 20000
