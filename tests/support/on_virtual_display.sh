#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, of the given screen size
# (WIDTHxHEIGHT, 24-bit colour), and ends the display afterwards:
#   on_virtual_display.sh 1024x600 command [arguments...]
# The X server takes a free display number itself and tells it back
# (-displayfd), so that displays started at the same moment, by other tests
# or other programs, never pick the same number. The server never resets when
# its last client leaves: a client connecting during such a reset (the window
# manager while the test's first query has just ended) would be refused.
set -u
screen=$1
shift
work=$(mktemp -d)
: >"$work/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/log" &
server=$!
end_server() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap end_server EXIT
# The number arrives, ended by a line break, once the display takes clients.
until [ "$(wc -l <"$work/display")" -ge 1 ]; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  sleep 0.05
done
DISPLAY=:$(head -n 1 "$work/display") "$@"
