#!/usr/bin/env bash
# The browser build: tools/web.sh [build|serve]
#   (no argument)  installs what is missing, builds into build/web and serves the page on
#                  http://127.0.0.1:8640/ (PORT overrides the port)
#   build          only builds
#   serve          only serves what was built
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/web"
action="${1:-all}"
port="${PORT:-8640}"

# Debian's emscripten finds its JavaScript optimiser's parser (acorn) here.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

build() {
  local werror=OFF
  if [ "${CI:-}" = "true" ]; then
    werror=ON
  fi
  emcmake cmake -S "$root/web" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKALDIR_WERROR="$werror" >/dev/null
  cmake --build "$out" -j "$(nproc)"
}

serve() {
  echo "KALDIR is on http://127.0.0.1:$port/ (Ctrl+C stops the server)"
  cd "$out" && exec python3 -m http.server "$port" --bind 127.0.0.1
}

case "$action" in
  all)
    bash "$root/tools/setup.sh" --web
    build
    serve
    ;;
  build) build ;;
  serve) serve ;;
  *)
    echo "usage: tools/web.sh [build|serve]" >&2
    exit 2
    ;;
esac
