#!/usr/bin/env bash
# Builds KALDIR's Debian package: a release build (by default in build/release, the tree
# tools/run.sh uses), then `cpack -G DEB`, whose Depends dpkg-shlibdeps computes.
# Usage: tools/package.sh [BUILD_DIR]. Prints the path of kaldir_VERSION_ARCH.deb last.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
bash "$root/tools/setup.sh" --package
bash "$root/tools/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DKALDIR_BUILD_TESTS=OFF \
  -DKALDIR_BUILD_BENCH=OFF
rm -f "$build"/package/kaldir_*.deb
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
deb="$(ls "$build"/package/kaldir_*.deb)"
echo "$deb"
