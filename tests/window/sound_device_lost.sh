# The sound device disappearing in the middle of the show: the show goes on in
# silence, plays every frame it was asked for and ends normally. SDL's disk
# driver plays into a file that can only hold about half a second of sound
# (a file size limit, with SIGXFSZ ignored): when a write fails, SDL drops the
# device as lost, the way it does when a headset is unplugged.
source "$(dirname "$0")/common.bash"
run_in_xvfb "$0" "$@"

work=$(mktemp -d)
trap 'cleanup; rm -rf "$work"' EXIT
limit_kb=100  # 102400 bytes: 0.58 s of 16-bit stereo at 44100 Hz
frames=240

# Scene 3 starts its module at once, so the device goes while music plays.
(
  trap '' XFSZ
  ulimit -f $limit_kb
  exec env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" \
    "$VELMORA" --windowed --scene 3 --frames $frames --trace "$work/t.csv" >"$LOG" 2>&1
) &
PID=$!
wait_for_window
expect_exit $((frames * 1000 / 60 + 15000)) 0

sound=$(stat -c %s "$work/sound.raw" 2>/dev/null || echo 0)
[ "$sound" -eq $((limit_kb * 1024)) ] || fail "the sound file holds $sound bytes, expected the device to fail at $((limit_kb * 1024))"
rows=$(($(wc -l <"$work/t.csv") - 1))
[ "$rows" -eq $frames ] || fail "$rows flips traced, expected $frames"
grep -q -v -e '^CRITICAL: ' "$LOG" && fail "unexpected output"
echo "PASS: the device failed after $sound bytes of sound; the show played all $frames flips and exited 0"
