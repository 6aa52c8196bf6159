#!/usr/bin/env bash
# Sets up what is missing, builds KALDIR and starts the editor in its window:
# tools/run.sh [FOLDER] runs it as if installed in FOLDER (default: the current directory).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh" --run
bash "$root/tools/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
  -DKALDIR_BUILD_TESTS=OFF -DKALDIR_BUILD_BENCH=OFF
exec "$root/build/release/src/main/kaldir" "$@"
