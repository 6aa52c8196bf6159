#!/usr/bin/env bash
# Formats check and clang-tidy over the sources: tools/lint.sh [--fix]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
fi
cmake -S . -B build/lint -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# The browser build's glue compiles with emscripten only (web/CMakeLists.txt), so not here.
mapfile -t sources < <(git ls-files 'src/*.cpp' ':!src/frontend/web_page.cpp' \
  ':!src/main/kaldir_web.cpp')
clang-tidy -p build/lint --quiet "${sources[@]}"
