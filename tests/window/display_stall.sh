# The X server stops for half a second while the music plays on (a display
# that stalls): the show, held up meanwhile, catches up with the music within
# a second after, rather than staying behind it for the rest of the show.
source "$(dirname "$0")/common.bash"
run_in_xvfb "$0" "$@"

work=$(mktemp -d)
XVFB=$(pgrep -f "^Xvfb $DISPLAY( |\$)")
[ "$(echo "$XVFB" | wc -w)" -eq 1 ] || fail "cannot tell this test's X server ($DISPLAY) from others: '$XVFB'"
trap 'kill -CONT "$XVFB" 2>/dev/null; cleanup; rm -rf "$work"' EXIT

frames=600
# The machine may be shared: a run whose figure falls short is tried again,
# up to three runs in all.
for attempt in 1 2 3; do
  start_show --windowed --frames $frames --trace "$work/t.csv"
  wait_for_window
  sleep 3
  kill -STOP "$XVFB"
  sleep 0.5
  kill -CONT "$XVFB"
  expect_exit $((frames * 1000 / 60 + 15000)) 0

  # The stall is the first flip after the first second that came 300 ms or
  # more after the one before (columns 15 flip_ms, 17 drift_ms). Printed: its
  # flip, its length, and the drift's median before it (from flip 61) and
  # from a second after it to the end.
  read -r stall length before after <<<"$(awk -F, '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    NR > 1 && $1 > 61 && !stall && $15 >= 300 { stall = $1; length_ms = $15 }
    NR > 1 && $1 >= 61 { flip[++n] = $1; drift[n] = $17 }
    END {
      for (i = 1; i <= n; i++) {
        if (!stall || flip[i] < stall) b[++nb] = drift[i]
        else if (flip[i] >= stall + 60) a[++na] = drift[i]
      }
      printf "%d %.0f %.1f %.1f\n", stall, length_ms, median(b, nb), na ? median(a, na) : 1e9
    }' "$work/t.csv")"
  [ "$stall" -gt 0 ] || fail "no flip was held up by the stopped X server"
  echo "run $attempt: the display stalled $length ms at flip $stall; drift $before ms before, $after ms from a" \
    "second after; load average $(cut -d' ' -f1 /proc/loadavg)"
  if awk -v a="$before" -v b="$after" 'BEGIN { d = b - a; exit !(d <= 34 && d >= -34) }'; then
    echo "PASS: the picture caught up with the music after the display stalled"
    exit 0
  fi
  sleep 5
done
fail "a second after the stall the picture is $(awk -v a="$before" -v b="$after" 'BEGIN { print b - a }') ms" \
  "further from the music than before it"
