#!/usr/bin/env bash
# Headless runs of the real program: frame limits, scripted Escape, usage errors.
set -u
velmora=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }

"$velmora" --headless --seed 1 --frames 120 --trace "$work/t.csv" >"$work/out" 2>&1
code=$?
check "--frames 120 exits 0 (got $code)" '[ $code -eq 0 ]'
rows=$(($(wc -l <"$work/t.csv") - 1))
check "--frames 120 traces 120 flips (got $rows)" '[ $rows -eq 120 ]'
check "trace rows are numbered 1..120" '[ "$(tail -n 1 "$work/t.csv" | cut -d, -f1)" = 120 ]'

"$velmora" --headless --seed 1 --escape-at 90 --trace "$work/e.csv" >"$work/out" 2>&1
code=$?
check "--escape-at 90 exits 0 (got $code)" '[ $code -eq 0 ]'
last=$(tail -n 1 "$work/e.csv")
check "Escape ends the show with flip 90 (last row: $last)" '[ "$(echo "$last" | cut -d, -f1)" = 90 ] && [ "$(echo "$last" | cut -d, -f3)" = 2 ]'

"$velmora" --headless --bogus >"$work/out" 2>&1
code=$?
check "an unknown option exits 2 (got $code)" '[ $code -eq 2 ]'
check "an unknown option prints the usage" 'grep -q "usage: velmora" "$work/out"'

"$velmora" --help >"$work/out" 2>&1
check "--help exits 0" '[ $? -eq 0 ]'

"$velmora" --headless --frames 5 --data "$work/nowhere" >"$work/out" 2>&1
code=$?
check "a missing data folder exits 1 (got $code)" '[ $code -eq 1 ]'
check "the message names the missing data folder" 'grep -q "$work/nowhere: no such data folder" "$work/out"'

# Two runs with the same seed give the same frame.
"$velmora" --headless --seed 5 --frames 200 --dump-frame 200="$work/a.png" >/dev/null 2>&1
"$velmora" --headless --seed 5 --frames 200 --dump-frame 200="$work/b.png" >/dev/null 2>&1
check "the same seed gives the same frame" 'cmp -s "$work/a.png" "$work/b.png"'

exit $fail
