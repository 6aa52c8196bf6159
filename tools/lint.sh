#!/usr/bin/env bash
# Checks the sources' formatting with clang-format: tools/lint.sh [--fix | --tidy]
#   (no option)  fails when a file differs from what clang-format makes of it (the CI gate);
#   --fix        formats the files in place;
#   --tidy       the check, then clang-tidy over src/ (several minutes; run by hand).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mode="${1:-}"
case "$mode" in
  "" | --fix | --tidy) ;;
  *)
    echo "usage: tools/lint.sh [--fix | --tidy]" >&2
    exit 2
    ;;
esac
# The files git tracks; in a tree that is not a git checkout (an unpacked archive), every source.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' \
    'bench/*.cpp' 'bench/*.hpp' 'packaging/*.cpp')
else
  mapfile -t files < <(find src tests bench packaging -path tests/web/node_modules -prune -o \
    -type f \( -name '*.cpp' -o -name '*.hpp' \) -print | sort)
fi
if [ "$mode" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
clang-format --dry-run --Werror "${files[@]}"
echo "lint: ${#files[@]} files formatted as .clang-format says"
if [ "$mode" != "--tidy" ]; then
  exit 0
fi
if ! command -v run-clang-tidy >/dev/null 2>&1; then
  echo "lint: clang-tidy is missing (apt-get install clang-tidy)" >&2
  exit 1
fi
cmake -S . -B build/lint -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# The browser build's glue compiles with emscripten only (web/CMakeLists.txt), so not here.
mapfile -t sources < <(git ls-files 'src/*.cpp' ':!src/frontend/web_page.cpp' \
  ':!src/main/kaldir_web.cpp')
run-clang-tidy -quiet -p build/lint -j "$(nproc)" "${sources[@]/#/$root/}"
