#!/usr/bin/env bash
# Makes docs/contact-sheet.png: one frame from each scene of a headless run
# with seed 1, labelled, three to a row. Needs ImageMagick.
#   docs/contact-sheet.sh <path to velmora> [output.png]
set -euo pipefail
velmora=${1:?usage: contact-sheet.sh <path to velmora> [output.png]}
out=${2:-$(dirname "$0")/contact-sheet.png}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# flip=label; the flips fall in the middle of each scene's run with seed 1.
frames=(
  "820=1 page text over a plasma"
  "5300=2 plasma"
  "5900=2 plasma, later palette"
  "6968=3 vector scroller"
  "8171=4 fractal and wireframe cube"
  "10060=5 credits"
)
args=()
last=0
for f in "${frames[@]}"; do
  n=${f%%=*}
  args+=(--dump-frame "$n=$tmp/$n.png")
  last=$n
done
"$velmora" --headless --seed 1 --frames "$last" "${args[@]}" > /dev/null

tiles=()
for f in "${frames[@]}"; do
  n=${f%%=*}
  tiles+=(-label "scene ${f#*=} (flip $n)" "$tmp/$n.png")
done
montage -font DejaVu-Sans -pointsize 12 -fill '#d8d8d8' -background '#181818' \
  "${tiles[@]}" -tile 3x -geometry +4+4 "$out"
echo "wrote $out"
