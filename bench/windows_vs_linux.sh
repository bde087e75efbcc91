#!/usr/bin/env bash
# The headless bench of the Linux build and of the Windows build under Wine,
# side by side: RUNS alternating runs of each on one core, and the median
# wall time of each with their ratio.
#   bash bench/windows_vs_linux.sh [LINUX_BUILD] [WINDOWS_BUILD] [RUNS]
set -euo pipefail
linux=${1:-build}/velmora
windows=${2:-build-windows}/velmora.exe
runs=${3:-5}
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$windows")" && pwd)/wineprefix}
seconds() { sed -n 's/.* in \([0-9.]*\) s:.*/\1/p' | head -n 1; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
: >/tmp/velmora-bench-linux
: >/tmp/velmora-bench-windows
for _ in $(seq "$runs"); do
  taskset -c 1 "$linux" --bench --seed 1 | seconds >>/tmp/velmora-bench-linux
  taskset -c 1 wine "$windows" --bench --seed 1 | seconds >>/tmp/velmora-bench-windows
done
l=$(median </tmp/velmora-bench-linux)
w=$(median </tmp/velmora-bench-windows)
echo "linux:   median $l s for the whole show ($(tr '\n' ' ' </tmp/velmora-bench-linux))"
echo "windows: median $w s under Wine ($(tr '\n' ' ' </tmp/velmora-bench-windows))"
awk -v l="$l" -v w="$w" 'BEGIN { printf "windows / linux: %.2f\n", w / l }'
