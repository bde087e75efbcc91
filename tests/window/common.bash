# Shared by the window tests: runs the program in a real window under Xvfb on
# a 1024 x 768 screen and looks at it with xdotool. Not a test itself (CTest
# only picks up *.sh).

VELMORA=$1
LOG=$(mktemp)
PID=

# Re-runs the calling script inside a fresh Xvfb server, once.
run_in_xvfb() {
  [ -n "${VELMORA_IN_XVFB:-}" ] && return 0
  exec xvfb-run -a -s "-screen 0 1024x768x24" env VELMORA_IN_XVFB=1 bash "$@"
}

cleanup() {
  [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null
  rm -f "$LOG"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- program output:"
  cat "$LOG"
  exit 1
}

# Starts the show with the given arguments and no sound device. Job control
# is on while it starts, so that the program does not inherit an ignored
# SIGINT as background commands of a script otherwise do.
start_show() {
  set -m
  SDL_AUDIODRIVER=dummy "$VELMORA" "$@" >"$LOG" 2>&1 &
  PID=$!
  set +m
}

# Waits for the one visible top-level window titled "Voriro"; sets WID.
wait_for_window() {
  local ids=
  for _ in $(seq 150); do
    ids=$(xdotool search --onlyvisible --name '^Voriro$' 2>/dev/null)
    [ -n "$ids" ] && break
    kill -0 "$PID" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.1
  done
  [ -n "$ids" ] || fail "no window titled Voriro within 15 seconds"
  [ "$(echo "$ids" | wc -l)" -eq 1 ] || fail "more than one window titled Voriro: $ids"
  WID=$ids
  xwininfo -id "$WID" -tree | grep -q 'Parent window id: .*(the root window)' ||
    fail "the Voriro window is not a top-level window"
}

# Waits up to 5 seconds for the window to have the given position and size.
expect_geometry() {
  local x=$1 y=$2 w=$3 h=$4 shape=
  for _ in $(seq 50); do
    shape=$(xdotool getwindowgeometry --shell "$WID" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')
    [ "$shape" = "X=$x Y=$y WIDTH=$w HEIGHT=$h " ] && return 0
    sleep 0.1
  done
  fail "window geometry is '$shape', expected X=$x Y=$y WIDTH=$w HEIGHT=$h"
}

# Presses Escape in the show's window.
press_escape() {
  timeout 2 xdotool windowfocus --sync "$WID" 2>/dev/null
  xdotool key --window "$WID" Escape
}

# Expects the program to end within the given milliseconds with the given code.
expect_exit() {
  local within_ms=$1 code=$2 start rc
  start=$(date +%s%N)
  while kill -0 "$PID" 2>/dev/null; do
    (( ($(date +%s%N) - start) / 1000000 > within_ms )) && fail "still running ${within_ms} ms later"
    sleep 0.02
  done
  wait "$PID"
  rc=$?
  PID=
  [ "$rc" -eq "$code" ] || fail "exit code $rc, expected $code"
}
