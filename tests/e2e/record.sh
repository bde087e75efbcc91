#!/usr/bin/env bash
# Recording the show to a video file: frame-exact pictures and sample-exact
# music, the codecs and containers, and files that stay playable when a
# recording ends early (a full disk, a signal).
set -u
velmora=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }
for tool in ffprobe ffmpeg compare convert; do
  command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
probe() { ffprobe -v error -of default=noprint_wrappers=1:nokey=1 "$@"; }

# Lossless: 600 flips from the start, with a frame dump and the music as WAV from the same run.
"$velmora" --record "$work/x.mkv" --lossless --frames 600 --seed 1 \
  --dump-frame 300="$work/d300.png" --audio-out "$work/a.wav" >"$work/out" 2>&1
code=$?
if grep -q "no video recording" "$work/out"; then
  echo "skipped: this build of velmora cannot record"
  exit 0
fi
check "a lossless recording of 600 frames exits 0 (got $code: $(tail -n 1 "$work/out"))" '[ $code -eq 0 ]'
check "one video and one audio stream" \
  '[ "$(probe -show_entries stream=codec_type "$work/x.mkv" | tr "\n" " ")" = "video audio " ]'
check "FFV1 at 640 x 400, 60 fps" \
  '[ "$(probe -select_streams v:0 -show_entries stream=codec_name,width,height,r_frame_rate "$work/x.mkv" | tr "\n" " ")" = "ffv1 640 400 60/1 " ]'
frames=$(probe -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "$work/x.mkv")
check "exactly 600 video frames (got $frames)" '[ "$frames" = 600 ]'
ffmpeg -v error -i "$work/x.mkv" -map 0:a -f s16le "$work/x.pcm"
tail -c +45 "$work/a.wav" >"$work/a.pcm"
check "the sound is 10 s: 441000 sample frames (got $(($(stat -c %s "$work/x.pcm") / 4)))" \
  '[ "$(stat -c %s "$work/x.pcm")" = 1764000 ]'
check "the sound is the music as heard, sample for sample" 'cmp -s "$work/x.pcm" "$work/a.pcm"'
ffmpeg -v error -i "$work/x.mkv" -vf 'select=eq(n\,299)+eq(n\,300)' -vsync 0 "$work/f%d.png"
convert "$work/d300.png" -scale 200% "$work/d300x2.png"
check "video frame 300 is flip 300, pixel for pixel" \
  '[ "$(compare -metric AE "$work/f1.png" "$work/d300x2.png" null: 2>&1)" = 0 ]'
check "video frame 301 is not (the comparison tells frames apart)" \
  '[ "$(compare -metric AE "$work/f2.png" "$work/d300x2.png" null: 2>&1)" != 0 ]'

# H.264 and AAC in MP4, from the second scene.
"$velmora" --record "$work/y.mp4" --scene 2 --frames 300 --seed 1 --dump-frame 150="$work/d150.png" >"$work/out" 2>&1
code=$?
check "an MP4 of 300 frames from scene 2 exits 0 (got $code)" '[ $code -eq 0 ]'
check "H.264 at 640 x 400 and AAC" \
  '[ "$(probe -show_entries stream=codec_name,width,height "$work/y.mp4" | tr "\n" " ")" = "h264 640 400 aac " ]'
frames=$(probe -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "$work/y.mp4")
check "300 video frames (got $frames)" '[ "$frames" = 300 ]'
vdur=$(probe -select_streams v:0 -show_entries stream=duration "$work/y.mp4")
aend=$(probe -select_streams a:0 -show_entries stream=start_time,duration "$work/y.mp4" | awk '{ s += $1 } END { printf "%.6f", s }')
check "the video lasts 5 s (got $vdur)" '[ "$vdur" = 5.000000 ]'
# AAC codes whole frames of 1024 samples, after 1024 samples of priming that
# start before 0 and that players skip: the sound ends within one frame of 5 s.
check "the sound ends with the video (at $aend s)" \
  'awk -v e="$aend" "BEGIN { d = e - 5; if (d < 0) d = -d; exit !(d < 1024 / 44100) }"'
ffmpeg -v error -i "$work/y.mp4" -vf 'select=eq(n\,149)' -vsync 0 "$work/g150.png"
convert "$work/d150.png" -scale 200% "$work/d150x2.png"
psnr=$(compare -metric PSNR "$work/g150.png" "$work/d150x2.png" null: 2>&1)
# Compression costs a little; swapped channels or a wrong range or offset cost far more.
check "video frame 150 looks like flip 150 (PSNR $psnr dB)" 'awk -v p="$psnr" "BEGIN { exit !(p >= 35) }"'
check "the MP4 decodes without errors" 'ffmpeg -v error -xerror -i "$work/y.mp4" -f null - 2>"$work/err" && [ ! -s "$work/err" ]'

# Files that cannot be written, containers and codecs that do not fit: exit 1, a message, no file.
while IFS='|' read -r what args file; do
  # shellcheck disable=SC2086
  "$velmora" --record "$work/$file" $args --frames 5 >"$work/out" 2>&1
  code=$?
  check "$what: exit 1 with a message (got $code: $(head -n 1 "$work/out"))" \
    '[ $code -eq 1 ] && grep -q "cannot record to" "$work/out"'
  check "$what: leaves no file" '[ ! -e "$work/$file" ]'
done <<'EOF'
a folder that does not exist||missing/x.mkv
an unknown container||x.xyz
a lossless recording in MP4|--lossless|l.mp4
H.264 in WebM||w.webm
EOF

# A disk that fills up in the middle: exit 1 with the reason, and what was written still plays.
(trap '' XFSZ; ulimit -f 1024; exec "$velmora" --record "$work/cut.mp4" --scene 2 --frames 1800) >"$work/out" 2>&1
code=$?
check "a full disk ends the recording with exit 1 (got $code)" '[ $code -eq 1 ]'
check "the message gives the reason" 'grep -q "failed: writing the file failed: File too large" "$work/out"'
frames=$(probe -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "$work/cut.mp4" 2>/dev/null)
check "the cut MP4 still plays its first fragments (got ${frames:-no} frames)" '[ "${frames:-0}" -ge 120 ]'

# SIGTERM ends the show as Escape does, and the file is finalised (a Matroska
# file only knows its duration once it is).
"$velmora" --record "$work/s.mkv" --lossless --scale 1 --frames 100000 >"$work/out" 2>&1 &
pid=$!
for _ in $(seq 1 200); do
  [ "$(stat -c %s "$work/s.mkv" 2>/dev/null || echo 0)" -gt 200000 ] && break
  sleep 0.1
done
kill -TERM $pid
wait $pid
code=$?
check "SIGTERM ends the recording with exit 0 (got $code)" '[ $code -eq 0 ]'
recorded=$(sed -n 's/.*recorded \([0-9]*\) frames.*/\1/p' "$work/out")
frames=$(probe -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "$work/s.mkv")
check "every recorded frame is in the file ($recorded reported, $frames in the file)" \
  '[ -n "$recorded" ] && [ "$frames" = "$recorded" ]'
check "the file is finalised" \
  '[ "$(probe -show_entries format=duration "$work/s.mkv")" != N/A ]'

exit $fail
