#!/usr/bin/env bash
# Configures and builds one tree: tools/build.sh DIR [extra CMake arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
shift
werror=OFF
if [ "${CI:-}" = "true" ]; then
  werror=ON
fi
cmake -S "$root" -B "$dir" -G Ninja -DKALDIR_WERROR="$werror" "$@"
cmake --build "$dir" -j "$(nproc)"
