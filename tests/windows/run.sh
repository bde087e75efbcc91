#!/usr/bin/env bash
# The Windows build, tested here under Wine: builds build-windows/ with its
# unit tests (scripts/build-windows.sh), then checks
#   - that velmora.exe imports only Windows' own DLLs;
#   - the unit tests (ctest runs them under Wine);
#   - a whole headless show against the Linux golden reference (every frame
#     hash and the WAV);
#   - a start-up error: a missing palette exits 1 and names the file;
#   - a folder whose name is not ASCII;
#   - a windowed run under Xvfb whose screenshot shows the show, ended by
#     Escape with exit code 0.
# Sound needs no sound card: SDL's disk driver writes to /dev/null.
# Closes with "N passed, M failed"; exits 1 when anything failed.
set -u
cd "$(dirname "$0")/../.."
root=$PWD
# SKIP_BUILD=1 tests what build-windows/ holds.
if [ "${SKIP_BUILD:-0}" != 1 ]; then
  VELMORA_TESTS=ON scripts/build-windows.sh || { echo "windows: the build failed"; echo "windows: 0 passed, 1 failed"; exit 1; }
fi
exe=$root/build-windows/velmora.exe
work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$root/build-windows/wineprefix} WINEDLLOVERRIDES="mscoree,mshtml="
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
passed=0 failed=0
check() {
  if eval "$2"; then echo "ok: $1"; passed=$((passed + 1)); else echo "FAIL: $1"; failed=$((failed + 1)); fi
}
wineboot -i >/dev/null 2>&1 || true

imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
system='advapi32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll setupapi.dll shell32.dll user32.dll version.dll winmm.dll psapi.dll dinput8.dll'
check "velmora.exe imports only Windows' own DLLs ($imports)" \
  'for d in $imports; do case " $system " in *" $d "*) ;; *) false ;; esac || exit 1; done'
check "velmora.exe is static: no SDL2, zlib, libpng, libstdc++, libgcc or winpthread DLL" \
  '! grep -qiE "sdl2|zlib|png|stdc\\+\\+|libgcc|pthread" <<<"$imports"'

ctest --test-dir build-windows -j2 --output-on-failure >"$work/ctest.log" 2>&1
units=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 of \2/p' "$work/ctest.log")
check "unit tests under Wine ($units failed)" 'grep -q "100% tests passed" "$work/ctest.log"' || true
grep -q "100% tests passed" "$work/ctest.log" || tail -n 30 "$work/ctest.log"

# The whole show, headless: the same frames and music as on Linux.
start=$(date +%s)
wine "$exe" --headless --seed 1 --frame-hash "$work/frames.hash" --audio-out "$work/show.wav" >"$work/out" 2>&1
code=$?
check "whole headless show exits 0 ($code) in $(($(date +%s) - start)) s" '[ $code -eq 0 ]'
check "every frame hash equals the Linux golden reference" 'cmp -s "$work/frames.hash" tests/golden/frames.hash'
check "the WAV equals the Linux golden reference" \
  '[ "$(sha256sum <"$work/show.wav" | cut -d" " -f1)" = "$(cut -d" " -f1 tests/golden/audio.sha256)" ]'

# A start-up error: exit 1, and the message names the file.
cp -rL data "$work/data"
rm "$work/data/pal/pal_7.tpal"
wine "$exe" --headless --data "$work/data" --frames 5 >"$work/out" 2>&1
code=$?
check "a missing palette exits 1 ($code) and names it: $(tr '\n\r' '  ' <"$work/out")" \
  '[ $code -eq 1 ] && grep -q "pal_7.tpal: palette file missing" "$work/out"'

# A folder named in another script: the program finds its data next to itself.
dir="$work/Velmöra Ünïcode ђ"
mkdir -p "$dir"
cp "$exe" "$dir/"
cp -rL data "$dir/data"
wine "$dir/velmora.exe" --headless --seed 1 --frames 120 --frame-hash "$work/unicode.hash" >"$work/out" 2>&1
code=$?
check "from a non-ASCII folder: exit $code, the same first 120 frames" \
  '[ $code -eq 0 ] && head -n 120 tests/golden/frames.hash | cmp -s - "$work/unicode.hash"'

# A real window under Xvfb: the show is on the screen, Escape ends it.
if command -v xvfb-run >/dev/null; then
  # Wine's server and desktop from the runs above know no display: a fresh one.
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  cat >"$work/window.sh" <<'INNER'
wine "$1" --windowed --scene 2 --escape-at 420 >"$2/window.out" 2>&1 &
pid=$!
sleep 6
import -window root "$2/shot.png"
wait $pid
echo $? >"$2/window.code"
INNER
  timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/window.sh" "$exe" "$work"
  code=$(cat "$work/window.code" 2>/dev/null || echo none)
  check "windowed run ends on Escape with exit 0 ($code)" '[ "$code" = 0 ]'
  colours=$(convert "$work/shot.png" -crop 640x400+192+184 +repage -format %k info: 2>/dev/null || echo 0)
  check "the screenshot shows the show ($colours colours in the window)" '[ "${colours:-0}" -gt 50 ]'
  mkdir -p build-windows/screenshots && cp "$work/shot.png" build-windows/screenshots/windowed.png 2>/dev/null
  [ "$code" = 0 ] || cat "$work/window.out"
fi

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
