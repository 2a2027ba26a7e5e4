#!/usr/bin/env bash
# Runs a command on the X display given in DISPLAY, with openbox managing
# its windows (frames, title bars), and ends openbox afterwards.
set -u
wm_log=$(mktemp)
trap 'rm -f "$wm_log"' EXIT
openbox --sm-disable >"$wm_log" 2>&1 &
wm=$!
# The window manager announces itself on the root window once it runs.
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  if ! kill -0 "$wm" 2>/dev/null; then
    echo "openbox did not start on display $DISPLAY:"
    cat "$wm_log"
    exit 1
  fi
  sleep 0.05
done
ORV_TEST_WINDOW_MANAGER=openbox "$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $status
