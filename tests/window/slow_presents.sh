# Full-screen shows where presenting is slow and where it is not. At 3840 x
# 2160, software OpenGL under Xvfb takes some 30 to 60 ms to show a frame,
# more than the 1/60 s a flip has: late flips leave their picture unshown, and
# the show stays in step with its music. After the first second (flips 61 to
# 900) the drift against the music keeps within two frames (34 ms) of its
# usual value on nine flips in ten (the rest come just after the slowest
# presents, each of which holds its flip up by its whole cost), ends where it
# was after the first second, give or take two frames, and a picture comes at
# least every fifth flip. Without the skipping the picture falls seconds
# behind. At 1024 x 768, which the machine keeps up with, every picture is
# shown.
#
# The machine may be shared, and a busy one makes presents slower still: a run
# whose figures fall short is tried again, up to three runs in all.
source "$(dirname "$0")/common.bash"

work=$(mktemp -d)
trap 'cleanup; rm -rf "$work"' EXIT
frames=900

# Plays the show full screen on a fresh virtual screen of the given size to
# flip $frames, with a trace; fails unless it ends normally with every flip.
play_full_screen() {
  local size=$1
  rm -f "$work/t.csv"
  xvfb-run -a -s "-screen 0 ${size}x24" env SDL_AUDIODRIVER=dummy \
    "$VELMORA" --fullscreen --frames $frames --trace "$work/t.csv" >"$LOG" 2>&1
  local code=$?
  [ "$code" -eq 0 ] || fail "$size: exit code $code"
  [ "$(($(wc -l <"$work/t.csv") - 1))" -eq $frames ] || fail "$size: $(($(wc -l <"$work/t.csv") - 1)) flips traced"
}

# The trace's figures for flips 61 on (columns 17 drift_ms, 19 skipped_presents):
# the drift's median over the first second, over the last second and over all
# of them, the share of flips within 34 ms of the last of these, the worst distance,
# the longest run of skipped presents, their count, and the share of flips 61
# on that skipped.
figures() {
  awk -F, -v frames=$frames '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    NR > 1 {
      run = $19 > skipped ? run + 1 : 0
      if (run > longest) longest = run
      skipped = $19
      if ($1 == 60) before = $19
      if ($1 >= 61) {
        drift[++n] = $17; all[n] = $17
        if ($1 <= 120) first[++nf] = $17
        if ($1 > frames - 60) last[++nl] = $17
      }
    }
    END {
      usual = median(all, n)
      for (i = 1; i <= n; i++) { d = drift[i] - usual; d = d < 0 ? -d : d; if (d <= 34) within++; if (d > worst) worst = d }
      printf "%.1f %.1f %.1f %d %.1f %d %d %d\n", median(first, nf), median(last, nl), usual, int(100 * within / n),
             worst, longest, skipped, int(100 * (skipped - before) / n)
    }' "$work/t.csv"
}

for attempt in 1 2 3; do
  play_full_screen 3840x2160
  read -r first last usual within worst longest skipped share <<<"$(figures)"
  echo "3840 x 2160, run $attempt: drift $usual ms as a rule, $within% of flips within 34 ms of it (worst" \
    "$worst ms); $first ms after the first second, $last ms in the last; $skipped presents skipped ($share% of" \
    "the flips), at most $longest in a row; load average $(cut -d' ' -f1 /proc/loadavg)"
  [ "$longest" -le 4 ] || fail "$longest presents skipped in a row: a picture must come at least every fifth flip"
  if [ "$within" -ge 90 ] && awk -v a="$first" -v b="$last" 'BEGIN { d = b - a; exit !(d <= 34 && d >= -34) }'; then
    echo "PASS: in step with the music at 3840 x 2160"
    break
  fi
  if [ $attempt -eq 3 ]; then
    # Four flips in five skipped, and still behind: presents cost more than
    # four frames each, which only a busy machine gives here.
    [ "$share" -ge 75 ] && fail "the machine was too busy to judge: with four presents in five skipped the" \
      "picture still fell behind the music at 3840 x 2160; run the test again when the machine is quieter"
    fail "the picture did not keep within two frames of the music at 3840 x 2160"
  fi
  sleep 5
done

for attempt in 1 2 3; do
  play_full_screen 1024x768
  skipped=$(tail -n 1 "$work/t.csv" | cut -d, -f19)
  late=$(awk -F, 'NR > 1 && $15 > 25' "$work/t.csv" | wc -l)
  echo "1024 x 768, run $attempt: $skipped presents skipped, $late flips over 25 ms after the one before;" \
    "load average $(cut -d' ' -f1 /proc/loadavg)"
  if [ "$skipped" = 0 ]; then
    echo "PASS: every picture shown at 1024 x 768"
    break
  fi
  [ $attempt -lt 3 ] || fail "presents skipped at 1024 x 768, where the machine keeps up"
  sleep 5
done
