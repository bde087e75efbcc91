#!/usr/bin/env bash
# The whole show, headless, through its trace: every scene's length in flips,
# Escape in scene 2 and in scene 5, and the music in lockstep with the frames.
set -u
velmora=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }

# Columns: 1 flip, 2 scene, 3 scene_flag, 4 frames_left, 5 module, 6 volume, ... 14 writer_step
"$velmora" --headless --seed 1 --trace "$work/t.csv" --audio-out "$work/show.wav" >"$work/out" 2>&1
code=$?
check "a whole show exits 0 (got $code)" '[ $code -eq 0 ]'
count() { awk -F, -v s="$1" 'NR > 1 && $2 == s' "$work/t.csv" | wc -l; }
last_flag() { awk -F, -v s="$1" 'NR > 1 && $2 == s { f = $3 } END { print f }' "$work/t.csv"; }

w=$(awk -F, 'NR > 1 && $2 == 1 && $14 == 1' "$work/t.csv" | wc -l)
s1=$(count 1)
check "scene 1: 60 start flips + W=$w writer frames + 240 + 255 fade frames (got $s1)" '[ $s1 -eq $((60 + w + 495)) ]'
check "scene 2: 30*60 + 256 flips (got $(count 2))" '[ $(count 2) -eq 2056 ]'
check "scene 3: 17*60 + 256 flips (got $(count 3))" '[ $(count 3) -eq 1276 ]'
check "scene 4: 25*60 + 256 flips (got $(count 4))" '[ $(count 4) -eq 1756 ]'
check "scene 5: 45*60 + 256 flips and 40 closing flips (got $(count 5))" '[ $(count 5) -eq 2996 ]'
for s in 1 2 3 4; do
  check "scene $s ends with SceneFlag 1" '[ "$(last_flag $s)" = 1 ]'
done
check "the first module plays from flip 61 through scene 2" \
  '[ "$(awk -F, "NR > 1 && \$1 == 61 { print \$5 }" "$work/t.csv")" = riviri08.it ]'
check "the second module plays from scene 3 on" \
  '[ -z "$(awk -F, "NR > 1 && \$2 >= 3 && \$5 != \"riviri03.it\"" "$work/t.csv")" ]'
check "scene 2 fades the music to 1/256" \
  '[ "$(awk -F, "NR > 1 && \$2 == 2 { v = \$6 } END { print v }" "$work/t.csv")" = 0.003906 ]'

flips=$(($(wc -l <"$work/t.csv") - 1))
bytes=$(stat -c %s "$work/show.wav")
check "the WAV holds 735 stereo frames per flip ($flips flips, $bytes bytes)" '[ $bytes -eq $((44 + flips * 735 * 4)) ]'
rms=$(sox "$work/show.wav" -n trim 10 20 stats 2>&1 | awk '/RMS lev dB/ { print $4 }')
check "the music is not silent (RMS $rms dB)" 'awk -v r="$rms" "BEGIN { exit !(r > -40) }"'

# The music over the whole show, in 0.1 s windows: present from the moment the
# first module starts, near silence at the end of the plasma scene's fade-out,
# and back with the second module at the scroller.
window_rms() { sox "$work/show.wav" -n trim "$1" 0.1 stats 2>&1 | awk '/RMS lev dB/ { print $4 }'; }
end2=$(awk -F, 'NR > 1 && $2 == 2 { f = $1 } END { print f }' "$work/t.csv")
start1=$(window_rms 1.05)
faded=$(window_rms "$(awk -v f="$end2" 'BEGIN { print f / 60 - 0.1 }')")
start3=$(window_rms "$(awk -v f="$end2" 'BEGIN { print f / 60 + 0.5 }')")
check "sound right after the first module starts ($start1 dB)" 'awk -v r="$start1" "BEGIN { exit !(r > -45) }"'
check "near silence at the end of the plasma fade ($faded dB)" 'awk -v r="$faded" "BEGIN { exit !(r < -45) }"'
check "the second module is loud again at the scroller ($start3 dB)" 'awk -v r="$start3" "BEGIN { exit !(r > -30) }"'

# Escape in scene 2 ends the show there, before scene 3 and its module.
"$velmora" --headless --seed 1 --scene 2 --escape-at 500 --trace "$work/e2.csv" >/dev/null 2>&1
check "Escape in scene 2 exits 0" '[ $? -eq 0 ]'
check "Escape in scene 2 never reaches scene 3" '[ -z "$(awk -F, "NR > 1 && \$2 != 2" "$work/e2.csv")" ]'
check "Escape in scene 2 never loads the second module" '! grep -q riviri03 "$work/e2.csv"'
check "Escape in scene 2 ends with flip 500" '[ "$(tail -n 1 "$work/e2.csv" | cut -d, -f1)" = 500 ]'

# Escape in scene 5 still shows the 40 closing flips.
"$velmora" --headless --seed 1 --scene 5 --escape-at 300 --trace "$work/e5.csv" >/dev/null 2>&1
check "Escape in scene 5 exits 0" '[ $? -eq 0 ]'
check "Escape in scene 5 is followed by 40 flips" '[ "$(tail -n 1 "$work/e5.csv" | cut -d, -f1)" = 340 ]'

exit $fail
