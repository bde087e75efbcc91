#!/usr/bin/env bash
# Two builds of the show side by side: RUNS alternating headless bench runs of
# each on one core, and per build the best run's figures in processor time
# (the whole show as a multiple of real time, and per scene the median and
# worst frame), which a busy machine disturbs least.
#   bash bench/before_after.sh BEFORE_PROGRAM AFTER_PROGRAM [RUNS] [DATA_DIR]
# Add the programs' own data folder as DATA_DIR when they are copies kept
# outside their build folders.
set -euo pipefail
before=$1
after=$2
runs=${3:-3}
data=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=(--bench --seed 1)
[ -n "$data" ] && args+=(--data "$data")

for i in $(seq "$runs"); do
  for which in before after; do
    program=$before
    [ "$which" = after ] && program=$after
    taskset -c 1 "$program" "${args[@]}" --bench-out "$work/$which.$i.csv" >/dev/null
  done
done

# CSV columns: 1 scene, 2 frames, 12 median_cpu_ms, 14 worst_cpu_ms, 17 cpu_speed_x.
best() {
  cat "$work/$1".*.csv | awk -F, -v which="$1" '
    $1 == "scene" { next }
    !($1 in med) || $12 < med[$1] { med[$1] = $12 }
    !($1 in worst) || $14 < worst[$1] { worst[$1] = $14 }
    $1 == "all" && $17 > speed { speed = $17 }
    END {
      printf "%-7s whole show %.1fx real time in processor time\n", which, speed
      for (s = 1; s <= 5; ++s) if (s in med) printf "%-7s scene %d  median %.3f ms  worst %.3f ms\n", which, s, med[s], worst[s]
    }'
}
echo "best of $runs runs each, processor time, taskset -c 1:"
best before
best after
