#!/usr/bin/env bash
# The composed frame: the cover fades in over 256 frames at a scene's start,
# the picture sits in the corner its mode names, and a black frame line
# closes the picture on columns 0 and 319 and rows 0 and 198.
set -u
velmora=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }

# Scene 2 from its start: columns 1 flip, 7 fader level.
"$velmora" --headless --seed 1 --scene 2 --frames 300 --trace "$work/t.csv" \
  --dump-frame 1="$work/first.png" --dump-frame 300="$work/f.png" >/dev/null 2>&1
check "the run exits 0" '[ $? -eq 0 ]'
levels=$(awk -F, 'NR > 1 && NR <= 256 { printf "%s ", $7 }' "$work/t.csv")
expected=$(seq 254 -1 0 | tr '\n' ' ')
check "the cover level falls 254, 253, ..., 0 over the first 255 frames" '[ "$levels" = "$expected" ]'
check "the fade-in reports on the 256th frame and the level stays 0" \
  '[ "$(awk -F, "NR == 258 { print \$7 }" "$work/t.csv")" = 0 ] && [ "$(awk -F, "NR == 301 { print \$7 }" "$work/t.csv")" = 0 ]'
check "the first frame is almost wholly the cover colour" \
  '[ "$(convert "$work/first.png" -format "%[fx:int(255*maxima)]" info:)" -le 8 ]'

for xy in "0 50" "319 50" "160 0" "160 198"; do
  x=${xy% *}; y=${xy#* }
  check "frame line at ($x, $y) is black" '[ "$(pixel "$work/f.png" $x $y)" = "0,0,0" ]'
done
check "row 199 is left as the overlay copy never writes it" '[ "$(pixel "$work/f.png" 160 199)" = "0,0,0" ]'

# Scene 2's picture sits in the bottom-right corner: that corner differs from
# the same frame without pictures.
mkdir -p "$work/data"
cp -rL "$src/data/." "$work/data/"
rm -f "$work/data/gfx/10.png"
"$velmora" --headless --seed 1 --scene 2 --frames 300 --data "$work/data" --dump-frame 300="$work/nopic.png" >/dev/null 2>&1
check "a missing picture is skipped and the run exits 0" '[ $? -eq 0 ]'
w=$(identify -format %w "$src/data/gfx/10.png"); h=$(identify -format %h "$src/data/gfx/10.png")
corner=$(compare -metric AE -crop ${w}x${h}+$((320 - w))+$((200 - h)) "$work/f.png" "$work/nopic.png" null: 2>&1)
topleft=$(compare -metric AE -crop ${w}x${h}+1+1 "$work/f.png" "$work/nopic.png" null: 2>&1)
check "the picture changes the bottom-right corner ($corner pixels)" '[ "${corner%%.*}" -gt 100 ]'
check "and nothing in the top-left corner ($topleft pixels)" '[ "${topleft%%.*}" -eq 0 ]'

exit $fail
