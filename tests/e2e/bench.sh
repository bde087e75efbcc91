#!/usr/bin/env bash
# --bench: a headless run that prints its frame times by scene and writes
# them as CSV, and writes nothing else.
set -u
velmora=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }

(cd "$work" && "$velmora" --bench --seed 1 --frames 300 --bench-out "$work/b.csv" >"$work/out" 2>&1)
code=$?
check "a bench of 300 flips exits 0 (got $code)" '[ $code -eq 0 ]'
check "the report gives the speed against real time" 'grep -Eq "^velmora bench: 300 flips, 5.00 s of show in [0-9.]+ s: [0-9.]+x real time" "$work/out"'
check "the report gives the peak resident size" 'grep -q "^peak resident size: " "$work/out"'
check "the CSV has its header, scene 1 and the whole run" \
  '[ "$(cut -d, -f1 "$work/b.csv" | tr "\n" " ")" = "scene 1 all " ]'
check "every flip is one frame of scene 1 (300 frames)" \
  '[ "$(awk -F, "\$1 == 1 { print \$2 }" "$work/b.csv")" = 300 ] && [ "$(awk -F, "\$1 == \"all\" { print \$2 }" "$work/b.csv")" = 300 ]'
check "scene 1 reports its set-up time" 'awk -F, "\$1 == 1 { exit !(\$8 > 0) }" "$work/b.csv"'
check "the bench writes no other file" '[ "$(ls "$work")" = "b.csv
out" ]'

"$velmora" --bench --trace "$work/t.csv" >"$work/out" 2>&1
code=$?
check "--bench with --trace is a usage error (got $code)" '[ $code -eq 2 ]'
exit $fail
