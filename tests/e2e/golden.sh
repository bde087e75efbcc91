#!/usr/bin/env bash
# The golden check: a whole headless show with seed 1 must give exactly the
# committed pictures and sound. Compared are a hash of every shown frame (one
# line per flip), a frame dumped from the middle of each scene (its RGB bytes)
# and the music as mixed (the WAV file's SHA-256). Any change to the code that
# alters one pixel or one sample fails it.
#
# A change to the show's data (palettes, pictures, texts, fonts, modules) or
# to what the show is meant to draw changes the reference legitimately. Make
# it again, look at the new frames, and commit tests/golden with the change:
#
#   tests/e2e/golden.sh build/velmora . build --update
#
# Arguments: the program, the source folder, the build folder, and --update to
# write the reference instead of checking it. On a mismatch the frames of this
# run are kept in <build>/golden-actual for a look.
set -u
velmora=$1
source_dir=$2
build_dir=$3
mode=${4:-check}
golden=$source_dir/tests/golden
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rgb_hash() { convert "$1" -depth 8 rgb:- | sha256sum | cut -d' ' -f1; }

# Columns of the trace: 1 flip, 2 scene.
scene_of_flip() { awk -F, -v f="$1" 'NR > 1 && $1 == f { print $2 }' "$work/t.csv"; }

if [ "$mode" = --update ]; then
  mkdir -p "$golden"
  "$velmora" --headless --seed 1 --trace "$work/t.csv" >"$work/out" 2>&1 || { cat "$work/out"; exit 1; }
  # The middle flip of each scene.
  awk -F, 'NR > 1 { if (!($2 in first)) first[$2] = $1; last[$2] = $1 }
           END { for (s in first) print s, int((first[s] + last[s]) / 2) }' "$work/t.csv" | sort -n >"$work/mid"
  dumps=()
  while read -r scene flip; do dumps+=(--dump-frame "$flip=$work/scene$scene.png"); done <"$work/mid"
  "$velmora" --headless --seed 1 --frame-hash "$golden/frames.hash" --audio-out "$work/show.wav" "${dumps[@]}" \
    >"$work/out" 2>&1 || { cat "$work/out"; exit 1; }
  {
    echo "# scene, flip dumped, SHA-256 of its RGB bytes"
    while read -r scene flip; do echo "$scene $flip $(rgb_hash "$work/scene$scene.png")"; done <"$work/mid"
  } >"$golden/scenes.txt"
  sha256sum "$work/show.wav" | cut -d' ' -f1 >"$golden/audio.sha256"
  echo "golden: wrote $(wc -l <"$golden/frames.hash") frame hashes, $(grep -vc '^#' "$golden/scenes.txt") scene frames and the music's hash to $golden"
  exit 0
fi

for f in frames.hash scenes.txt audio.sha256; do
  [ -f "$golden/$f" ] || { echo "FAIL: $golden/$f is missing; make it with: $0 $velmora $source_dir $build_dir --update"; exit 1; }
done

dumps=()
while read -r scene flip _; do
  dumps+=(--dump-frame "$flip=$work/scene$scene.png")
done < <(grep -v '^#' "$golden/scenes.txt")

"$velmora" --headless --seed 1 --frame-hash "$work/frames.hash" --trace "$work/t.csv" --audio-out "$work/show.wav" \
  "${dumps[@]}" >"$work/out" 2>&1
code=$?
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }
check "the golden run exits 0 (got $code)" '[ $code -eq 0 ]'

expected=$(wc -l <"$golden/frames.hash")
got=$(wc -l <"$work/frames.hash")
check "the show has $expected flips, as the reference (got $got)" '[ "$got" -eq "$expected" ]'
if cmp -s "$golden/frames.hash" "$work/frames.hash"; then
  echo "ok: every one of the $expected frames is identical to the reference"
else
  differ=$(paste -d' ' "$golden/frames.hash" "$work/frames.hash" | awk '$1 != $2' | wc -l)
  first=$(paste -d' ' "$golden/frames.hash" "$work/frames.hash" | awk '$1 != $2 { print NR; exit }')
  echo "FAIL: $differ frames differ from the reference; the first is flip $first (scene $(scene_of_flip "$first"))"
  fail=1
fi

while read -r scene flip want; do
  have=$(rgb_hash "$work/scene$scene.png" 2>/dev/null)
  check "scene $scene: the frame dumped at flip $flip is the reference frame" '[ "$have" = "$want" ]'
done < <(grep -v '^#' "$golden/scenes.txt")

check "the music is the reference music, sample for sample" \
  '[ "$(sha256sum "$work/show.wav" | cut -d" " -f1)" = "$(cat "$golden/audio.sha256")" ]'

if [ $fail -ne 0 ]; then
  rm -rf "$build_dir/golden-actual"
  mkdir -p "$build_dir/golden-actual"
  cp "$work"/scene*.png "$work/frames.hash" "$work/t.csv" "$build_dir/golden-actual/" 2>/dev/null
  echo "The frames of this run are in $build_dir/golden-actual. If the change was meant to alter the show"
  echo "(new data, a new effect), make the reference again: $0 $velmora $source_dir $build_dir --update"
fi
exit $fail
