# With --windowed the show opens one borderless 640 x 400 window titled
# "Voriro" at the centre of the screen, and Escape ends it with exit code 0.
source "$(dirname "$0")/common.bash"
run_in_xvfb "$0" "$@"

start_show --windowed
wait_for_window
expect_geometry 192 184 640 400
sleep 1  # let the show run a little
press_escape
expect_exit 1000 0
echo "PASS: windowed"
