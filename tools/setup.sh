#!/usr/bin/env bash
# Installs the Debian packages that building and testing KALDIR need, where they are missing.
# With --run, only what building and running the editor needs; with --package, that and what
# making its Debian package needs; with --web, only what building and serving the browser page
# needs. Runs apt-get directly as root, through sudo otherwise. The browser tests' npm packages
# (tests/web) are installed from their lock file.
set -euo pipefail

# Building and running the editor.
packages=(g++ cmake ninja-build pkg-config libsdl2-dev libx11-dev zlib1g-dev libpng-dev libgif-dev)
# The browser page: emscripten with binaryen, its JavaScript optimiser's node, a static server,
# and a compiler with libpng for the icon's generator.
web_packages=(cmake ninja-build emscripten binaryen nodejs python3 g++ libpng-dev)
if [ "${1:-}" = "--web" ]; then
  packages=("${web_packages[@]}")
elif [ "${1:-}" = "--package" ]; then
  # The Debian package: dpkg-shlibdeps (and file, which CPack uses to find the programs).
  packages+=(dpkg-dev file)
elif [ "${1:-}" != "--run" ]; then
  # The Debian package, and the checks of the installed files: manual pages, desktop entry,
  # the package's own shape (lintian).
  packages+=(dpkg-dev file man-db desktop-file-utils lintian)
  # The browser build and its tests in headless Chromium.
  packages+=("${web_packages[@]}" chromium)
  # Some builds of nodejs carry npm themselves; Debian's own comes as a package of its own.
  if ! command -v npm >/dev/null 2>&1; then
    packages+=(npm)
  fi
  # The tests and benchmarks.
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev)
  # The converter's tests against other programs and real fonts.
  # fontconfig's fc-query checks the desktop fonts fonttosfnt (xfonts-utils) makes of our PCF;
  # git runs the textconv of the font files' diff.
  packages+=(xfonts-utils pcf2bdf python3-fontforge bdf2psf console-data xfonts-base fontconfig git)
  # The real-disk tests of what a save keeps: access control lists.
  packages+=(acl)
  # The window tests: a virtual X display, typed keys and a window grab.
  packages+=(xvfb xdotool imagemagick libx11-dev)
  # The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
  packages+=(clang libclang-rt-14-dev)
  # The formatting check of tools/lint.sh.
  packages+=(clang-format)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

install_npm_packages() {
  if [ -z "${1:-}" ] && { [ ! -d "$root/tests/web/node_modules/puppeteer-core" ] ||
       [ ! -d "$root/tests/web/node_modules/axe-core" ]; }; then
    (cd "$root/tests/web" && npm ci --no-audit --no-fund)
  fi
}
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ ${#missing[@]} -eq 0 ]; then
  install_npm_packages "${1:-}"
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt_get=(apt-get)
elif command -v sudo >/dev/null 2>&1; then
  apt_get=(sudo apt-get)
else
  echo "These packages are missing and there is neither root nor sudo: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
install_npm_packages "${1:-}"
