# Without arguments the show's window covers the whole 1024 x 768 screen, and
# Escape ends it with exit code 0.
source "$(dirname "$0")/common.bash"
run_in_xvfb "$0" "$@"

start_show
wait_for_window
expect_geometry 0 0 1024 768
sleep 1
press_escape
expect_exit 1000 0
echo "PASS: fullscreen"
