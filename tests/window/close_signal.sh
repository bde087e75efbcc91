# SIGINT, SIGTERM and SIGHUP end a windowed show the way Escape does: an orderly
# shut-down and exit code 0.
source "$(dirname "$0")/common.bash"
run_in_xvfb "$0" "$@"

for signal in INT TERM HUP; do
  start_show --windowed
  wait_for_window
  sleep 0.5
  kill -"$signal" "$PID"
  expect_exit 1000 0
  echo "PASS: SIG$signal"
done
