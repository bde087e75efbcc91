#!/usr/bin/env bash
# What the program writes, when the place it writes to is hostile: a full
# disk, a FIFO with no reader, a pipe nobody reads, a device, a link, a
# closed standard error, two outputs on one file, a run that fails or never
# reaches a frame it was asked to save. docs/broken-outputs.md is the table
# these cases test. Every run is bounded by `timeout`, so a wait shows as a
# failure here rather than a hang.
set -u
velmora=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d)
small=
holder=
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  [ -n "$small" ] && umount "$small" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }
run() { timeout -k 2 20 "$velmora" --headless --seed 1 "$@"; }
cd "$work" || exit 1

# ---- a full disk ------------------------------------------------------------
# A 64 KiB tmpfs where the system lets us mount one (root); otherwise a file
# size limit, which fails the same writes with "File too large".
mkdir disk
if mount -t tmpfs -o size=64k tmpfs disk 2>/dev/null; then
  small=$work/disk
  full_reason="No space left on device"
  limit() { "$@"; }
else
  full_reason="File too large"
  limit() { (trap '' XFSZ; ulimit -f 64; exec "$@"); }
fi
echo old >disk/t.csv
limit timeout 20 "$velmora" --headless --seed 1 --frames 3000 --trace disk/t.csv >out 2>&1
code=$?
check "trace on a full disk: exit 1 naming the file and the reason (got $code: $(head -n 1 out))" \
  '[ $code -eq 1 ] && grep -q "disk/t.csv: $full_reason (the file was left as it was)" out'
check "trace on a full disk: the old trace is still whole" '[ "$(cat disk/t.csv)" = old ]'
limit timeout 20 "$velmora" --headless --seed 1 --frames 600 --audio-out disk/a.wav >out 2>&1
code=$?
check "WAV on a full disk: exit 1 naming the file and the reason (got $code: $(head -n 1 out))" \
  '[ $code -eq 1 ] && grep -q "disk/a.wav: cannot write the sound: $full_reason (no file was left)" out'
check "WAV on a full disk: no file, no temporary file" '[ -z "$(ls -A disk | grep -v "^t.csv$")" ]'
run --frames 60 --frame-hash /dev/full >out 2>&1
code=$?
check "frame hashes into /dev/full: exit 1, the reason, said to be cut short (got $code)" \
  '[ $code -eq 1 ] && grep -q "/dev/full: No space left on device (the output is cut short)" out'

# ---- what is there is never removed -------------------------------------------
ln -s /dev/full full-link
echo keep >kept.png
for target in /dev/full full-link; do
  run --frames 5 --dump-frame 5="$target" >out 2>&1
  code=$?
  check "a frame dump into $target: exit 1 with the reason (got $code)" \
    '[ $code -eq 1 ] && grep -q "No space left on device" out'
done
check "/dev/full is still a device" '[ -c /dev/full ]'
check "the link to it is still a link" '[ -L full-link ] && [ "$(readlink full-link)" = /dev/full ]'
ln -s kept.png kept-link
run --frames 5 --dump-frame 5=kept-link >out 2>&1
check "a frame dump through a link writes the file it names and keeps the link" \
  '[ -L kept-link ] && [ "$(head -c 4 kept.png | tail -c 3)" = PNG ]'
mkdir folder
run --frames 5 --trace folder >out 2>&1
code=$?
check "a trace onto a folder: exit 1, \"it is a folder\", the folder untouched (got $code)" \
  '[ $code -eq 1 ] && grep -q "folder: .*it is a folder" out && [ -d folder ]'

# ---- outputs that would wait ------------------------------------------------
mkfifo fifo
start=$SECONDS
run --frames 60 --trace fifo >out 2>&1
code=$?
check "a FIFO with no reader: exit 1 at once, said so (got $code: $(head -n 1 out))" \
  '[ $code -eq 1 ] && grep -q "no program is reading from it" out && [ $((SECONDS - start)) -lt 10 ]'
check "the FIFO is still there" '[ -p fifo ]'
# A reader that never reads: a close request ends the wait.
sleep 60 <>fifo &
holder=$!
for signal in TERM INT HUP; do
  set -m
  "$velmora" --headless --seed 1 --audio-out fifo >out 2>&1 &
  pid=$!
  set +m
  sleep 1.5
  kill -"$signal" $pid
  ended=0
  for _ in $(seq 150); do
    kill -0 $pid 2>/dev/null || { ended=1; break; }
    sleep 0.02
  done
  [ $ended -eq 1 ] || kill -KILL $pid
  wait $pid
  code=$?
  check "SIG$signal while the FIFO's reader reads nothing: the run ends with exit 1 and says why (got $code)" \
    '[ $code -eq 1 ] && grep -q "a close request came while it waited for its reader" out'
done
kill $holder 2>/dev/null
wait $holder 2>/dev/null
holder=

# ---- a WAV file into a pipe ---------------------------------------------------
run --frames 60 --audio-out /dev/stdout 2>out | cat >piped.wav
check "a WAV into a pipe: a streaming header (sizes 0xFFFFFFFF) and one second of sound" \
  '[ "$(od -An -tx4 -j4 -N4 piped.wav | tr -d " ")" = ffffffff ] &&
   [ "$(od -An -tx4 -j40 -N4 piped.wav | tr -d " ")" = ffffffff ] &&
   [ "$(stat -c %s piped.wav)" = $((44 + 44100 * 4)) ]'

# ---- a closed standard error --------------------------------------------------
run --frames 5 --trace t.csv --dump-frame 9=never.png 2>&-
code=$?
check "with standard error closed: exit 1 as ever (got $code)" '[ $code -eq 1 ]'
check "with standard error closed: no message lands in the trace" \
  '[ "$(grep -c -v "^[0-9]" t.csv)" = 1 ] && [ "$(wc -l <t.csv)" = 6 ]'

# ---- two outputs on one file --------------------------------------------------
ln -s same.csv other-name.csv
while IFS='|' read -r what args; do
  # shellcheck disable=SC2086
  run --frames 5 $args >out 2>&1
  code=$?
  check "$what: a usage error (exit 2, got $code: $(head -n 1 out))" \
    '[ $code -eq 2 ] && grep -q "both write" out'
done <<'EOF'
--trace and --frame-hash on one name|--trace same.csv --frame-hash ./same.csv
--audio-out and --record on one name|--record x.mkv --audio-out x.mkv
a link and the file it names|--trace same.csv --audio-out other-name.csv
two frame dumps on one file|--dump-frame 2=d.png --dump-frame 3=d.png
EOF
check "no output of a refused run" '[ ! -e same.csv ] && [ ! -e x.mkv ] && [ ! -e d.png ]'
run --frames 5 --trace /dev/null --frame-hash /dev/null >out 2>&1
check "the null device takes any number of outputs" '[ $? -eq 0 ]'

# ---- frames never shown -----------------------------------------------------
while IFS='|' read -r what args flips; do
  # shellcheck disable=SC2086
  run $args >out 2>&1
  code=$?
  check "$what: exit 1, naming the flips not saved (got $code: $(head -n 1 out))" \
    '[ $code -eq 1 ] && grep -q "No frame saved for flip $flips" out'
done <<'EOF'
flip 0|--frames 5 --dump-frame 0=z.png --dump-frame 3=three.png|0 (z.png)
a flip past --frames|--frames 5 --dump-frame 6=six.png|6 (six.png)
a flip after Escape|--escape-at 3 --dump-frame 500=e.png|500 (e.png)
EOF
check "the flips that came were saved" '[ -s three.png ]'

# ---- a run that fails before its first flip leaves nothing ------------------------
cp -rL "$source_dir/data" data
rm data/pal/pal_7.tpal
run --data data --frames 5 --trace ft.csv --frame-hash fh.txt --audio-out fa.wav >out 2>&1
code=$?
check "a data error at start-up: exit 1 (got $code)" '[ $code -eq 1 ]'
check "a data error at start-up: no trace, hash or WAV file, no temporary file" \
  '[ -z "$(ls -A | grep -E "^\.?f[tha]\.")" ]'
# A data error later (the second scene's picture): what was written holds
# every flip up to it, and the message says so.
cp -rL "$source_dir/data/pal/pal_7.tpal" data/pal/
printf garbage >data/gfx/10.png
timeout 60 "$velmora" --headless --seed 1 --data data --trace lt.csv --frame-hash lh.txt --audio-out la.wav >out 2>&1
code=$?
flips=$(sed -n 's/.*The show stopped at flip \([0-9]*\);.*/\1/p' out)
check "a data error mid-show: exit 1, saying up to which flip the outputs go (got $code, flip ${flips:-none})" \
  '[ $code -eq 1 ] && [ -n "$flips" ] && [ "$flips" -gt 0 ]'
check "... and they hold exactly those flips" \
  '[ "$(wc -l <lh.txt)" = "$flips" ] && [ "$(($(wc -l <lt.csv) - 1))" = "$flips" ] &&
   [ "$(stat -c %s la.wav)" = $((44 + flips * 735 * 4)) ]'
rm -rf data

# ---- recording ----------------------------------------------------------------
"$velmora" --record probe.mkv --frames 1 >out 2>&1
if grep -q "no video recording" out; then
  echo "skipped: this build of velmora cannot record"
  exit $fail
fi
rm -f probe.mkv
for name in 'take:1.mkv' 'pipe:1.mkv' 'file:x.mkv'; do
  timeout 60 "$velmora" --record "$name" --frames 10 >stdout 2>out
  code=$?
  check "--record $name is a file of that name (got $code: $(tail -n 1 out))" \
    '[ $code -eq 0 ] && [ -s "$name" ] && [ ! -s stdout ]'
done
timeout 60 "$velmora" --record x.ts --lossless --frames 10 >out 2>&1
code=$?
check "FFV1 in MPEG-TS: refused before the first frame, naming both (got $code: $(head -n 1 out))" \
  '[ $code -eq 1 ] && grep -q "the mpegts container cannot hold FFV1 video" out && [ ! -e x.ts ]'
timeout 60 "$velmora" --record y.mp4 --frames 30 >out 2>&1
check "FFmpeg's own log lines stay off standard error" '[ -z "$(grep -v "^velmora: " out)" ]'
# SIGHUP finishes the recording as SIGTERM does.
set -m
"$velmora" --record hup.mkv --lossless --scale 1 --frames 100000 >out 2>&1 &
pid=$!
set +m
for _ in $(seq 1 200); do
  [ -n "$(compgen -G ".hup.mkv.velmora-*")" ] && [ "$(stat -c %s .hup.mkv.velmora-* 2>/dev/null || echo 0)" -gt 200000 ] && break
  sleep 0.1
done
kill -HUP $pid
wait $pid
code=$?
check "SIGHUP ends a recording with exit 0 and a finished file (got $code: $(tail -n 2 out | head -n 1))" \
  '[ $code -eq 0 ] && grep -q "recorded [0-9]* frames" out && [ -s hup.mkv ]'
# A progress output whose reader has gone: the recording goes on to its end.
timeout 60 "$velmora" --record gone.mkv --lossless --scale 1 --frames 120 2>&1 >/dev/null | true
code=${PIPESTATUS[0]}
check "a broken pipe on the progress output does not end the recording (got $code)" \
  '[ $code -eq 0 ] && [ -s gone.mkv ]'
if command -v ffprobe >/dev/null; then
  frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 gone.mkv)
  check "... and holds all 120 frames (got $frames)" '[ "$frames" = 120 ]'
fi
# A data error before the first frame: no video, no WAV, no hash file.
cp -rL "$source_dir/data" data
rm data/pal/pal_7.tpal
timeout 60 "$velmora" --record r.mkv --data data --frames 5 --audio-out ra.wav --frame-hash rh.txt >out 2>&1
code=$?
check "a data error before the first frame of a recording: exit 1 and nothing left (got $code)" \
  '[ $code -eq 1 ] && [ -z "$(ls -A | grep -E "^\.?r[ah]?\.")" ] && grep -q "no file was left at r.mkv" out'

exit $fail
