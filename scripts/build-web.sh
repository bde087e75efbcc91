#!/usr/bin/env bash
# Builds the show for the browser with Debian's emscripten: the page's static
# files in build-web/ (index.html, index.js, index.wasm, index.data, page.js,
# picture.js, controls.js, audio-worklet.js, page.css), which any static web server can serve:
#   python3 -m http.server -d build-web 8000
# and the program for node in build-web-cmake/velmora.js (headless runs).
# SDL2, libopenmpt, libpng and zlib come from the prefix that
# scripts/web-deps.sh makes (built once, then cached); nothing is downloaded.
# Usage: scripts/build-web.sh [BUILD_TYPE] (default Release).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_type=${1:-Release}
out=$root/build-web
work=$root/build-web-cmake
jobs=$(nproc 2>/dev/null || echo 2)

prefix=$("$root/scripts/web-deps.sh" | tail -n1)
[ -d "$prefix/lib/pkgconfig" ] || { echo "build-web: no library prefix from scripts/web-deps.sh" >&2; exit 1; }

# emscripten's tools load acorn from Debian's node modules; pkg-config must see
# the prefix's libraries only, never the machine's own.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH

mkdir -p "$work"
emcmake cmake -S "$root" -B "$work" -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_FIND_ROOT_PATH="$prefix" \
  -DVELMORA_TESTS=OFF -DVELMORA_WEB_OUT="$out" >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work" -j"$jobs" --target velmora_page velmora

echo "build-web: the page is in $out:"
(cd "$out" && ls -l index.html index.js index.wasm index.data page.js picture.js controls.js audio-worklet.js page.css | awk '{ printf "  %-12s %9d bytes\n", $9, $5 }')
echo "build-web: serve it with: python3 -m http.server -d build-web 8000"
