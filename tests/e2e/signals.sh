#!/usr/bin/env bash
# SIGINT and SIGTERM end a headless show the way Escape does: the frame that
# was running ends, the show stops with exit code 0, and what it was writing
# is complete (the trace up to the last flip, a WAV file whose header holds
# exactly the sound of every flip).
set -u
velmora=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }

for signal in INT TERM; do
  rm -f "$work"/*
  # Job control on, so that the background program does not start with SIGINT ignored.
  set -m
  "$velmora" --headless --seed 1 --trace "$work/t.csv" --audio-out "$work/a.wav" >"$work/out" 2>&1 &
  pid=$!
  set +m
  # Well into the first scene (the trace is written in blocks, beside its
  # name until the run ends).
  for _ in $(seq 1500); do
    partial=$(compgen -G "$work/.t.csv.velmora-*" | head -n 1)
    [ -n "$partial" ] && [ "$(wc -l <"$partial")" -ge 300 ] && break
    sleep 0.02
  done
  kill -"$signal" "$pid"
  wait "$pid"
  code=$?
  pid=
  check "SIG$signal: exit code 0 (got $code)" '[ $code -eq 0 ]'
  check "SIG$signal: nothing said" '[ ! -s "$work/out" ]'
  last=$(tail -n 1 "$work/t.csv")
  flips=$(echo "$last" | cut -d, -f1)
  check "SIG$signal: the show ended early, like Escape (last row: $last)" \
    '[ "$flips" -ge 300 ] && [ "$flips" -lt 12000 ] && [ "$(echo "$last" | cut -d, -f3)" = 2 ]'
  check "SIG$signal: every flip traced" '[ "$(($(wc -l <"$work/t.csv") - 1))" = "$flips" ]'
  samples=$(soxi -s "$work/a.wav" 2>/dev/null)
  check "SIG$signal: the WAV file holds 735 sample frames per flip ($samples for $flips flips)" \
    '[ "$samples" = "$((flips * 735))" ]'
done
# At any moment, start-up included: the program ends within a few seconds.
# Once its handlers are in (at the top of the run, after the system has loaded
# the program's libraries: tens of milliseconds on a busy machine) it ends as
# Escape does, with exit code 0; before that, by the signal itself. Whether
# they are in is read from the process's caught-signal mask just before the
# signal is sent, since a loaded machine may take far longer than usual.
term_caught() {
  local mask
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null)
  [ -n "$mask" ] && (( (16#$mask >> 14) & 1 ))
}
for delay in 0.01 0.03 0.06 0.1 0.2 0.4; do
  set -m
  "$velmora" --headless --seed 1 >"$work/out" 2>&1 &
  pid=$!
  set +m
  sleep "$delay"
  caught=0
  term_caught "$pid" && caught=1
  kill -TERM "$pid" 2>/dev/null
  ended=0
  for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || { ended=1; break; }
    sleep 0.02
  done
  [ $ended -eq 1 ] || kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  code=$?
  pid=
  check "SIGTERM after ${delay} s: ended within 3 s (exit $code)" '[ $ended -eq 1 ]'
  check "SIGTERM after ${delay} s: exit code 0, or the signal's own before the handlers are in" \
    '[ $code -eq 0 ] || { [ $code -eq 143 ] && [ $caught -eq 0 ]; }'
done
exit $fail
