#!/usr/bin/env bash
# Checks the rule that the folders make visible: everything above the platform
# seam runs anywhere.
#   - only the SDL backend (src/platform/sdl) includes SDL;
#   - only capture (src/capture, tests/capture) includes FFmpeg;
#   - the platform (src/platform) includes nothing from the layers above it:
#     the show, capture and the program; the program puts them together;
#   - base, the show, the effects, text, vectors, pictures and the seam's own
#     interfaces (src/platform/*.h, *.cpp) include no operating-system header:
#     those calls live in the platform's per-system folders.
# Usage: scripts/check-layout.sh [SOURCE_ROOT]. Prints each breach as
# file:line and exits 1 when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

sources() { find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) 2>/dev/null | sort; }
breaches=0
# check RULE PATTERN FILE...: every include line of the files that matches PATTERN is a breach.
check() {
  local rule=$1 pattern=$2
  shift 2
  local hits
  [ $# -gt 0 ] || return 0
  if hits=$(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$@" /dev/null); then
    while IFS=: read -r file line text; do echo "check-layout: $file:$line: $rule: $text"; done <<<"$hits"
    breaches=$((breaches + $(wc -l <<<"$hits")))
  fi
}

mapfile -t all < <(sources src tests bench tools)
mapfile -t not_sdl < <(printf '%s\n' "${all[@]}" | grep -v '^src/platform/sdl/')
mapfile -t not_capture < <(printf '%s\n' "${all[@]}" | grep -vE '^(src|tests)/capture/')
mapfile -t platform < <(sources src/platform)
mapfile -t portable < <(sources src/base src/show src/paletted src/text src/vectors src/pictures;
                        find src/platform -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

check "SDL outside the SDL backend" 'SDL[^/]*\.h|SDL2/' "${not_sdl[@]}"
check "FFmpeg outside capture" 'lib(avcodec|avformat|avutil|avdevice|avfilter|swscale|swresample)/' "${not_capture[@]}"
check "the platform including a layer above it" '(show|capture|program)/' "${platform[@]}"
check "an operating-system header in portable code" \
  'unistd\.h|signal\.h|csignal|sys/|fcntl\.h|dlfcn\.h|pthread\.h|termios\.h|poll\.h|dirent\.h|windows\.h|winbase\.h|winuser\.h|io\.h|direct\.h|process\.h|conio\.h|shellapi\.h|emscripten' \
  "${portable[@]}"

if [ "$breaches" -gt 0 ]; then
  echo "check-layout: $breaches breach(es) of the layout's rule"
  exit 1
fi
echo "check-layout: ${#all[@]} files, no breach"
