# A window minimised, restored, resized, hidden and shown again while the show
# plays: the show goes on while nothing can be seen, keeps its pace of 60
# frames a second, and plays exactly the frames it was asked for. Minimising
# needs a window manager: twm runs in the virtual display.
source "$(dirname "$0")/common.bash"
run_in_xvfb "$0" "$@"

command -v twm >/dev/null || fail "twm is needed to minimise a window (scripts/install-deps.sh installs it)"
work=$(mktemp -d)
cat >"$work/twmrc" <<'RC'
NoTitle
RandomPlacement
UsePPosition "on"
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
RC
twm -f "$work/twmrc" >/dev/null 2>&1 &
WM=$!
trap 'cleanup; kill "$WM" 2>/dev/null; rm -rf "$work"' EXIT
sleep 0.5

# The trace is written beside its name until the run ends.
rows() {
  local f
  f=$(compgen -G "$work/.t.csv.velmora-*" | head -n 1)
  [ -n "$f" ] || f=$work/t.csv
  [ -f "$f" ] && echo $(($(wc -l <"$f") - 1)) || echo 0
}
wm_state() { xprop -id "$WID" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }

frames=540  # 9 seconds
start=$(date +%s%N)
start_show --windowed --frames $frames --trace "$work/t.csv"
# The window manager puts the window into a frame of its own, so it is not a
# top-level window here.
for _ in $(seq 150); do
  WID=$(xdotool search --onlyvisible --name '^Voriro$' 2>/dev/null | head -n 1)
  [ -n "$WID" ] && break
  kill -0 "$PID" 2>/dev/null || fail "the program ended before its window appeared"
  sleep 0.1
done
[ -n "$WID" ] || fail "no window titled Voriro within 15 seconds"
sleep 1

xdotool windowminimize --sync "$WID"
[ "$(wm_state)" = Iconic ] || fail "the window did not become minimised (state '$(wm_state)')"
before=$(rows)
sleep 2
after=$(rows)
# Two seconds are 120 flips; the trace is written in blocks of fewer rows.
[ "$after" -gt "$before" ] || fail "no flips while minimised ($before rows, then $after)"
echo "PASS: the show goes on while minimised ($before rows, then $after)"

xdotool windowmap --sync "$WID"
[ "$(wm_state)" = Normal ] || fail "the window did not come back (state '$(wm_state)')"
xdotool windowsize --sync "$WID" 333 211
size=$(xdotool getwindowgeometry --shell "$WID" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' ')
[ "$size" = "WIDTH=333 HEIGHT=211 " ] || fail "the window was not resized ($size)"
sleep 0.5
xdotool windowunmap --sync "$WID"
sleep 1
xdotool windowmap --sync "$WID"
echo "PASS: restored, resized to 333 x 211, hidden and shown again"

expect_exit $((frames * 1000 / 60 + 15000)) 0
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
[ "$(rows)" -eq $frames ] || fail "$(rows) flips traced, expected $frames"
[ "$(tail -n 1 "$work/t.csv" | cut -d, -f1)" = $frames ] || fail "the last flip is not $frames"
# Hidden or shown, no flip comes sooner than its 1/60 s.
[ $elapsed_ms -ge $((frames * 1000 / 60 * 95 / 100)) ] || fail "$frames flips in $elapsed_ms ms: faster than 60 a second"
echo "PASS: $frames flips in $elapsed_ms ms, exit code 0"
