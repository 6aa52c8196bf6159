#!/usr/bin/env bash
# Sets up what is missing, checks the layers' includes and the formatting, then builds and
# runs every test twice: in a plain release build and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. The benchmarks of the plain build run for a few iterations to
# show they work (they are not pass/fail timings). In CI (CI=true) every build treats a
# warning as an error.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh"

jobs="$(nproc)"

echo "== layers and formatting"
bash "$root/tools/check_includes.sh"
bash "$root/tools/lint.sh"

echo "== plain build (release, tests included)"
bash "$root/tools/build.sh" "$root/build/plain" -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$root/build/plain" --output-on-failure -j "$jobs"

echo "== Debian package (release build)"
# The package tools/package.sh makes, checked as the plain build's package tests check theirs
# (in CI they also install it with apt-get and remove it again).
deb="$(bash "$root/tools/package.sh" | tail -n 1)"
KALDIR_PACKAGE="$deb" "$root/build/plain/tests/install_tests" --gtest_filter='*Package*'

echo "== sanitized build"
bash "$root/tools/build.sh" "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DKALDIR_SANITIZE=ON \
  -DKALDIR_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/sanitize" --output-on-failure -j "$jobs"

echo "== fuzz targets (clang, libFuzzer, sanitized)"
# Each target runs from its committed seed corpus for a bounded time; what it finds new goes
# to the build folder, and a crash, a breached invariant or a hang stops the run here.
fuzz_seconds=10
if [ "${CI:-}" = "true" ]; then
  fuzz_seconds=60
fi
bash "$root/tools/build.sh" "$root/build/fuzz" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALDIR_BUILD_FUZZ=ON -DKALDIR_BUILD_TESTS=OFF \
  -DKALDIR_BUILD_BENCH=OFF -DKALDIR_BUILD_WINDOW=OFF
for target in keys font_file file_name graphics pcf png_sheet; do
  found="$root/build/fuzz/found/$target"
  mkdir -p "$found"
  max_len=2048
  if [ "$target" = font_file ]; then
    max_len=20000  # room for a whole font file and more
  fi
  if [ "$target" = pcf ] || [ "$target" = png_sheet ]; then
    max_len=4096  # room for the seeds: small fonts and sheets
  fi
  echo "-- ${target}_fuzz for ${fuzz_seconds} s"
  "$root/build/fuzz/tests/fuzz/${target}_fuzz" "$found" "$root/tests/fuzz/corpus/$target" \
    -max_total_time="$fuzz_seconds" -timeout=30 -rss_limit_mb=4096 -max_len="$max_len" \
    -artifact_prefix="$found/" -print_final_stats=1 2>"$found.log" ||
    { tail -n 80 "$found.log"; exit 1; }
  grep -E '^(stat::number_of_executed_units|Done)' "$found.log" || true
done

echo "== browser page (emscripten build, headless Chromium against the runner's screens)"
# The runner the screens are compared with comes from the plain build.
cmake --build "$root/build/plain" --target kaldir-script
bash "$root/tools/web.sh" build
(cd "$root/tests/web" &&
  KALDIR_WEB_DIR="$root/build/web" KALDIR_SCRIPT="$root/build/plain/src/main/kaldir-script" \
    node --test --test-concurrency=1 --test-timeout=90000 page.test.mjs page_ui.test.mjs)
echo "-- the page's speed against the runner (a report, not a pass/fail timing)"
(cd "$root/tests/web" &&
  KALDIR_WEB_DIR="$root/build/web" KALDIR_SCRIPT="$root/build/plain/src/main/kaldir-script" \
    node measure.mjs 3)

echo "== benchmarks (a few iterations each)"
for bench in "$root"/build/plain/bench/*_bench; do
  [ -x "$bench" ] || continue
  "$bench" --benchmark_min_time=0.01
done
echo "All tests passed."
