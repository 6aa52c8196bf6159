#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test twice: in a plain optimised build
# and in a build with AddressSanitizer and UndefinedBehaviorSanitizer. The benchmarks of the
# plain build run for a few iterations to show they work (they are not pass/fail timings).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh"

jobs="$(nproc)"

echo "== plain build"
bash "$root/tools/build.sh" "$root/build/plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build/plain" --output-on-failure -j "$jobs"

echo "== sanitized build"
bash "$root/tools/build.sh" "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DKALDIR_SANITIZE=ON \
  -DKALDIR_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/sanitize" --output-on-failure -j "$jobs"

echo "== benchmarks (a few iterations each)"
for bench in "$root"/build/plain/bench/*_bench; do
  [ -x "$bench" ] || continue
  "$bench" --benchmark_min_time=0.01
done
echo "All tests passed."
