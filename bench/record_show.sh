#!/usr/bin/env bash
# Records the whole show at the default settings (H.264 and AAC in MP4,
# 640 x 400) and reports the speed as a multiple of real time, where the time
# went (the show, colour conversion, the encoders), and whether the file lasts
# exactly as long as the show: flips / 60 s of video, and sound just as long.
#
#   bash bench/record_show.sh [BUILD_DIR] [OUTPUT.mp4] [more velmora options]
#
# With PERF=1 it also runs under `perf record` and prints the hottest places.
set -u
build=${1:-build}
out=${2:-/tmp/velmora-show.mp4}
shift $(($# < 2 ? $# : 2))
velmora=$build/velmora
[ -x "$velmora" ] || { echo "no program at $velmora; build it first" >&2; exit 2; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "recording the whole show to $out on $(nproc) cores (load: $(cut -d' ' -f1-3 /proc/loadavg))"
if [ "${PERF:-0}" = 1 ]; then
  perf record -g -o "$out.perf.data" -- "$velmora" --record "$out" --seed 1 "$@" 2>"$log"
else
  /usr/bin/time -f "wall %e s, user %U s, system %S s, peak memory %M KiB" \
    "$velmora" --record "$out" --seed 1 "$@" 2>"$log"
fi
code=$?
grep -v '^recording:' "$log"
[ $code -eq 0 ] || { echo "velmora exited with $code" >&2; exit 1; }

probe() { ffprobe -v error -of default=noprint_wrappers=1:nokey=1 "$@" "$out"; }
flips=$(sed -n 's/.*recorded \([0-9]*\) frames.*/\1/p' "$log")
frames=$(probe -select_streams v:0 -count_packets -show_entries stream=nb_read_packets)
vdur=$(probe -select_streams v:0 -show_entries stream=duration)
aend=$(probe -select_streams a:0 -show_entries stream=start_time,duration | awk '{ s += $1 } END { printf "%.6f", s }')
echo "flips $flips, video frames $frames, video $vdur s (flips / 60 = $(awk -v f="$flips" 'BEGIN { printf "%.6f", f / 60 }') s), sound ends at $aend s"

if [ "${PERF:-0}" = 1 ]; then
  perf report -i "$out.perf.data" --no-children --sort dso,sym --stdio 2>/dev/null | grep -v '^#' | grep '%' | head -25
fi
