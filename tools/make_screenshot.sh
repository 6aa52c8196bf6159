#!/usr/bin/env bash
# Regenerates the README's pictures: builds the headless runner, draws an "A" in both glyphs of
# character 65 with the glyph editor, copies it to the clipboard and takes a shot of the main
# screen (docs/main-screen.png); then records an animation of an editing session from there
# (docs/editing-session.gif): the A recalled onto C, a few pixels toggled, Inverse, the Text
# glyph, the full-font view. Usage: tools/make_screenshot.sh [BUILD_DIR] (default
# build/screenshot).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/screenshot}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALDIR_BUILD_TESTS=OFF \
  -DKALDIR_BUILD_BENCH=OFF -DKALDIR_BUILD_WINDOW=OFF >/dev/null
cmake --build "$build" --target kaldir-script

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/KALDIR" "$root/docs"

header=(
  "....XX......"
  "...X..X....."
  "..X....X...."
  "..X....X...."
  "..XXXXXX...."
  "..X....X...."
  "..X....X...."
  "............"
)
text=(
  "...................."
  "........XXXX........"
  ".......XX..XX......."
  "......XX....XX......"
  ".....XX......XX....."
  "....XX........XX...."
  "....XX........XX...."
  "....XXXXXXXXXXXX...."
  "....XXXXXXXXXXXX...."
  "....XX........XX...."
  "....XX........XX...."
  "....XX........XX...."
  "....XX........XX...."
  "....XX........XX...."
  "...................."
  "...................."
)

# The keys that draw a pattern from the cursor's start at (0, 0): Space on every set pixel,
# Right along each row (wrapping back to column 0 at its end) and Down to the next row.
draw() {
  local row i
  for row in "$@"; do
    for ((i = 0; i < ${#row}; i++)); do
      if [ "${row:i:1}" = "X" ]; then printf 'Space '; fi
      printf 'Right '
    done
    printf 'Down\n'
  done
}

{
  echo "# Select character 65 and open the glyph editor on its header glyph."
  echo "Down Down Right key:E"
  draw "${header[@]}"
  echo "Tab"
  draw "${text[@]}"
  echo "# Accept the edit, copy the character to the clipboard, and take the picture."
  echo "Enter key:C"
  echo "shot:$root/docs/main-screen.png"
  echo "# The animation: one frame a key, a tenth of a second each."
  echo "record:$root/docs/editing-session.gif"
  echo "Right Right key:R"
  echo "key:E Right Right Space Down Space Down Space key:I key:I"
  echo "Tab Right Right Space Down Space Down Space Enter"
  echo "key:V Space"
  echo "stop"
  echo "Esc"
} >"$work/screenshot.keys"

"$build/src/main/kaldir-script" --drive "C=$work" --program 'C:\KALDIR\KALDIR.EXE' --cwd 'C:\' \
  "$work/screenshot.keys" >/dev/null
echo "Wrote $root/docs/main-screen.png and $root/docs/editing-session.gif"
