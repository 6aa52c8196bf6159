#!/usr/bin/env bash
# Checks that every include of our own headers in src/ points one way, as docs/architecture.md
# draws it, and that a test folder takes test headers only from itself and tests/support:
# tools/check_includes.sh [ROOT]. Prints each broken rule and exits 1 if there is one.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

# The folders each folder may include besides itself; "*" is any folder of ours.
declare -A allowed=(
  [util]=""
  [host]="util"
  [font]="util"
  [dos]="util host"
  [vga]=""
  [graphics]="vga dos util"
  [app]="graphics dos font util"
  [convert]="font util host"
  [frontend]="dos vga font util host"
  [main]="*"
)
ours="${!allowed[*]}"

broken=0
while IFS= read -r -d '' file; do
  relative="${file#"$root"/src/}"
  folder="${relative%%/*}"
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "$relative: src/$folder has no include rule in tools/check_includes.sh"
    broken=1
    continue
  fi
  lineNumber=0
  while IFS= read -r line || [ -n "$line" ]; do
    lineNumber=$((lineNumber + 1))
    [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]*)[\"\>] ]] || continue
    quote="${BASH_REMATCH[1]}"
    header="${BASH_REMATCH[2]}"
    if [[ "$header" != */* ]]; then
      # A quoted header without a folder would be found beside the file and hide its layer.
      if [ "$quote" = '"' ]; then
        echo "$relative:$lineNumber: #include \"$header\" names no folder"
        broken=1
      fi
      continue
    fi
    target="${header%%/*}"
    # Angle-bracket headers are the system's and the libraries', unless they name our folders.
    if [ "$quote" = '<' ] && [[ " $ours " != *" $target "* ]]; then
      continue
    fi
    if [[ " $ours " != *" $target "* ]]; then
      echo "$relative:$lineNumber: #include \"$header\" is in no folder of src/"
      broken=1
      continue
    fi
    if [ "$target" = "$folder" ] || [ "${allowed[$folder]}" = "*" ] ||
      [[ " ${allowed[$folder]} " == *" $target "* ]]; then
      continue
    fi
    echo "$relative:$lineNumber: src/$folder may not include $target ($header);" \
      "it may include: ${allowed[$folder]:-nothing of ours}"
    broken=1
  done <"$file"
done < <(find "$root/src" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 |
  sort -z)

# Test headers: a folder of tests/ includes its own and those of tests/support, never another
# test folder's (what several binaries share lives in tests/support).
while IFS= read -r -d '' file; do
  relative="${file#"$root"/tests/}"
  folder="${relative%%/*}"
  lineNumber=0
  while IFS= read -r line || [ -n "$line" ]; do
    lineNumber=$((lineNumber + 1))
    [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]] || continue
    header="${BASH_REMATCH[1]}"
    [ -f "$root/tests/$header" ] || continue
    target="${header%%/*}"
    if [ "$target" != "$folder" ] && [ "$target" != support ]; then
      echo "tests/$relative:$lineNumber: #include \"$header\" borrows from tests/$target;" \
        "move what both use into tests/support"
      broken=1
    fi
  done <"$file"
done < <(find "$root/tests" -type f \( -name '*.cpp' -o -name '*.hpp' \) -not -path '*/node_modules/*' \
  -print0 | sort -z)

if [ "$broken" -ne 0 ]; then
  echo "check_includes: includes that break the layers (docs/architecture.md) or borrow between test folders"
  exit 1
fi
echo "check_includes: every include in src/ keeps to the layers, every test folder to itself"
