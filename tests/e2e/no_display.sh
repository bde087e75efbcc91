#!/usr/bin/env bash
# A show in a window where there is no display. SDL would fall back to a video
# driver that shows nothing and the show would play for minutes unseen; the
# program instead says that no display was found and how to play without one,
# and exits 1 at once, having written nothing. A driver that shows nothing is
# used when SDL_VIDEODRIVER names it.
set -u
velmora=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }

# Runs the program with no display server and no sound device, SDL_VIDEODRIVER
# set to the first argument (unset when empty); sets code and ms.
run() {
  local driver=$1 start
  shift
  # In the sanitizer build: the offscreen driver's EGL libraries keep blocks
  # for the process's life, as SDL's window does in the window tests.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  rm -f "$work"/*
  start=$(date +%s%N)
  if [ -n "$driver" ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER="$driver" \
      timeout 30 "$velmora" "$@" >"$work/out" 2>"$work/err"
  else
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
      timeout 30 "$velmora" "$@" >"$work/out" 2>"$work/err"
  fi
  code=$?
  ms=$((($(date +%s%N) - start) / 1000000))
}

# SDL_VIDEODRIVER (empty: SDL chooses) | the arguments
while IFS='|' read -r driver args; do
  what="${driver:-no SDL_VIDEODRIVER}, arguments '$args'"
  # shellcheck disable=SC2086
  run "$driver" $args --trace "$work/t.csv" --audio-out "$work/a.wav"
  check "$what: exit code 1 (got $code after $ms ms)" '[ $code -eq 1 ]'
  check "$what: ends at once ($ms ms)" '[ $ms -lt 5000 ]'
  check "$what: says that no display was found" 'grep -q "no display found" "$work/err"'
  check "$what: names --headless and xvfb-run" 'grep -q -- "--headless" "$work/err" && grep -q "xvfb-run" "$work/err"'
  check "$what: writes no trace and no sound file" '[ ! -e "$work/t.csv" ] && [ ! -e "$work/a.wav" ]'
done <<'CASES'
|--windowed --frames 10
|--fullscreen --frames 10
x11|--windowed --frames 10
CASES

# Without any argument (the whole screen): nothing to trace, the same refusal.
run ""
check "no arguments: exit code 1 with the message (got $code after $ms ms)" \
  '[ $code -eq 1 ] && [ $ms -lt 5000 ] && grep -q "no display found" "$work/err"'

# Asked for by name, in any case and within a list, a driver that shows nothing plays.
for driver in offscreen dummy OFFSCREEN x11,offscreen; do
  run "$driver" --windowed --frames 10 --trace "$work/t.csv"
  rows=$(($(wc -l <"$work/t.csv" 2>/dev/null || echo 1) - 1))
  check "SDL_VIDEODRIVER=$driver: plays its 10 flips and exits 0 (got $code, $rows flips)" \
    '[ $code -eq 0 ] && [ $rows -eq 10 ]'
done

exit $fail
