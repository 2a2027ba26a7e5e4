#!/bin/bash
# Idle figures: CPU time and wake-ups of the running program while nothing
# happens, beside an idle Qt window (bench_idle_peer) started the same way
# under the same virtual display.
#
# For each scene it waits for the program to settle, then reads over the
# measuring time (30 s unless IDLE_SECONDS says otherwise):
#   CPU        utime + stime of the process (/proc/<pid>/stat), in % of a core;
#   wake-ups   voluntary + involuntary context switches summed over its
#              threads (/proc/<pid>/task/*/status), per second, and those of
#              its main thread alone.
# Scenes: Home after start-up and the choice of language; each course tab opened from Home, a question
# or drill played and stopped with Escape; the ear course's exercise started again and left without
# an answer until it stopped by itself; Home after the drill; the speed course's media page left
# standing, then its demo clip played and stopped, and Home after it; a video added to the media
# list, standing where it opened, then played and stopped, played and stopped again once the
# video library rested, played from a click on its track with the pointer left there, and Home
# after it; the program started
# again into each view of the speed course (Course, Profile, Drills, Solo, Media: the view chosen
# before it ended, the course opened from Home), and Home after the last; then the peer. The goal
# is at most 0.2 % of a core and 5 wake-ups a second. The program runs under a window manager
# (openbox) on a virtual display of 1600 x 1000 (IDLE_SCREEN gives another size), in English, and
# is driven by keys, as a learner without a pointer would: Tab walks until the keyboard stands on
# the control asked for, known by what it is (a button's caption, the address of a page's marked
# link, the tab strip), read over the assistive-technology bus (bench/focus_walk.py); never by a
# count of stops, so a new stop on the way does not move a walk. The one click, on the video's
# track, is at a place found in the window. Neither depends on the window's size, text size or
# layout.
# Memory: the line "rss: video after 1 and after 20 rests: A MiB, B MiB" gives the program's
# resident size (/proc/<pid>/status) after the video's first rest and after its twentieth (each
# rest follows a play); the goal is B - A at most 15 MiB.
# Each scene checks that what it drove happened (the start-up, the question, the drill and the
# clips played, the video opened, played and stood, the view chosen: from the program's log, its
# saved settings and looks at the window) and ends the run
# with status 1 when it did not. The run ends with status 0 when every scene was measured.
#
# Usage (from the project root, after a build): bench/idle_figures.sh
# IDLE_DETAIL=1 also lists the threads that woke; IDLE_LOOKS=folder keeps a look at the screen
# after some scenes and at a failure; the walks are written to the temporary folder's walks.log
# and shown at a failure. Needs Xvfb, openbox, xprop, xdotool, ImageMagick, dbus-run-session,
# at-spi2-core and the AT-SPI bindings of Python (gir1.2-atspi-2.0, python3-gi). The scenes run once
# for each SDL audio driver of IDLE_DRIVERS, "dummy disk" unless given (the disk driver writes the
# sound into a file of the temporary folder).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${ORV_PROGRAM:-$root/build/bin/orv3}
peer=${ORV_IDLE_PEER:-$root/build/bench/bench_idle_peer}
seconds=${IDLE_SECONDS:-30}
settle=${IDLE_SETTLE:-5}
for needed in "$program" "$peer"; do
  [ -x "$needed" ] || { echo "no program at $needed (build first)" >&2; exit 1; }
done
for tool in Xvfb openbox xprop xdotool python3 import compare identify dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
/usr/bin/python3 -c "import gi; gi.require_version('Atspi', '2.0')" 2>/dev/null ||
  { echo "the AT-SPI bindings of Python are missing (gir1.2-atspi-2.0, python3-gi)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/runtime"
chmod 700 "$work/runtime"

# An 8 s video the tests' way: raw YUV4MPEG2, 320 x 240 at 25 pictures a
# second, a bar that moves across a grey ramp.
python3 - "$work/video.y4m" <<'PY'
import sys
width, height, pictures = 320, 240, 200
ramp = bytes(c * 255 // width for c in range(width))
with open(sys.argv[1], "wb") as out:
    out.write(b"YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n" % (width, height))
    for n in range(pictures):
        x = n * 4 % (width - 16)
        row = ramp[:x] + b"\xff" * 16 + ramp[x + 16:]
        out.write(b"FRAME\n" + row * height + b"\x80" * (width * height // 2))
PY

cat >"$work/scenes.sh" <<SCRIPT
set -u
hz=\$(getconf CLK_TCK)

cpu_ticks() {  # utime + stime, the fields after the command name
  local stat; stat=\$(cat /proc/\$1/stat)
  set -- \${stat##*) }
  echo \$(( \${12} + \${13} ))
}

switches() {  # "tid count" for each thread now
  for f in /proc/\$1/task/*/status; do
    awk -v f="\$f" '/^(voluntary|nonvoluntary)_ctxt_switches:/ { s += \$2 }
      END { split(f, p, "/"); print p[5], s + 0 }' "\$f" 2>/dev/null
  done
}

# Switches between two readings: a thread's growth, or its count when it
# began between them (a thread that ended meanwhile is not counted).
growth() {
  awk 'NR == FNR { before[\$1] = \$2; next } { s += \$2 - before[\$1] } END { print s + 0 }' "\$1" "\$2"
}

measure() {  # name pid
  sleep $settle
  local t0 t1 threads
  t0=\$(cpu_ticks \$2); switches \$2 >$work/before
  sleep $seconds
  t1=\$(cpu_ticks \$2); switches \$2 >$work/after
  threads=\$(ls /proc/\$2/task | wc -l)
  awk -v n="\$1" -v dt=\$((t1 - t0)) -v ds=\$(growth $work/before $work/after) \
    -v dm=\$(growth <(grep "^\$2 " $work/before) <(grep "^\$2 " $work/after)) \
    -v hz=\$hz -v s=$seconds -v th=\$threads \
    'BEGIN { printf "%-28s %8.3f %% of a core  %7.2f wake-ups/s, main thread %6.2f  (%d threads)\n",
             n, 100 * dt / hz / s, ds / s, dm / s, th }'
  if [ -n "${IDLE_DETAIL:-}" ]; then  # the threads that woke, by name
    awk 'NR == FNR { before[\$1] = \$2; next } \$2 > before[\$1] { print \$1, \$2 - before[\$1] }' \
      $work/before $work/after | while read -r tid n; do
      echo "    \$(cat /proc/\$2/task/\$tid/comm 2>/dev/null) \$n"
    done
  fi
}

rss_mib() { awk '/^VmRSS:/ { print int(\$2 / 1024) }' /proc/\$1/status; }

# Keys go to the focused window, as a learner's do: the window manager gives
# the program's window the focus, and a dialog's while it stands.
key() { xdotool key --clearmodifiers "\$1"; sleep 0.3; }
click() { xdotool mousemove --window "\$(window)" "\$1" "\$2" click 1; }
# The keyboard walked (Tab, or shift+Tab) to the stop whose name, description
# or role matches the pattern; the walk fails the scene when it finds none.
walk() {  # key what pattern
  echo "walk \$1 to the \$2 /\$3/" >>$work/walks.log
  /usr/bin/python3 '$root/bench/focus_walk.py' \$pid "\$1" "\$2" "\$3" >>$work/walks.log 2>&1 ||
    fail "no stop with the \$2 /\$3/ by \$1"
}
button() { walk Tab name "^\$1\$"; }  # the button of that caption
tab_strip() { walk shift+Tab role '^page tab list\$'; }
window() { xdotool search --name Orvelle | head -n 1; }

# A scene that did not happen ends the run: its figures would measure something else.
fail() {
  echo "scene failed: \$1" >&2
  tail -n 40 $work/walks.log >&2 2>/dev/null
  look failed
  kill -TERM \$pid 2>/dev/null
  wait \$pid 2>/dev/null
  exit 1
}
# The log grows from here on (it may not exist yet); expect() waits for a line
# of it, 20 s unless a number of fifths of a second is given.
mark() { logmark=\$(cat "\$log" 2>/dev/null | wc -l); }
expect() {  # text what [fifths]
  for _ in \$(seq 1 \${3:-100}); do
    tail -n +\$((logmark + 1)) "\$log" 2>/dev/null | grep -q "\$1" && return 0
    sleep 0.2
  done
  fail "\$2 (no \"\$1\" in the log)"
}
# The course stores the view it shows; a view button that missed leaves another.
expect_view() {  # number name
  sleep 1
  grep -q "<active_view>\$1<" $work/data/Kellmoor/ORV3/users/unreg/courses/tkvaadmin.cfg ||
    fail "the speed course's \$2 view was not chosen"
}

# Two looks at the window below the video's track, half a second apart:
# whether they differ. Only the video's picture moves there.
picture_moves() {
  import -window "\$(window)" -crop +0+\$((track_y + 30)) +repage $work/look1.png
  sleep 0.5
  import -window "\$(window)" -crop +0+\$((track_y + 30)) +repage $work/look2.png
  [ "\$(compare -metric AE $work/look1.png $work/look2.png null: 2>&1)" != 0 ]
}

# The video's track, found in the window: the first run of rows of its grey
# down a column through the clip editor; the place a fifth of the way into it.
find_track() {
  import -window "\$(window)" $work/track.png
  local width height left right
  read -r width height < <(identify -format '%w %h' $work/track.png)
  track_y=\$(convert $work/track.png -crop 1x\$height+\$((width * 3 / 5))+0 +repage txt:- |
    awk 'NR > 1 { split(\$1, at, /[,:]/) }
         NR > 1 && \$3 == "#C0C0C0" { if (++run == 12) { print at[2] - 6; exit } next }
         { run = 0 }')
  [ -n "\$track_y" ] || fail "the video's track was not found in the window"
  read -r left right < <(convert $work/track.png -crop \${width}x1+0+\$track_y +repage txt:- |
    awk 'NR > 1 && \$3 == "#C0C0C0" { split(\$1, at, /[,:]/); if (l == "") l = at[1]; r = at[1] }
         END { print l, r }')
  track_x=\$((left + (right - left) / 5))
}

# IDLE_LOOKS=folder keeps a look at the screen after some scenes and at a failure.
look() {
  [ -z "${IDLE_LOOKS:-}" ] || import -window root "${IDLE_LOOKS:-}/\$1.png"
}

start_program() {
  mark
  # The assistive-technology bus, started before the program, which joins it.
  /usr/bin/python3 -c "import gi; gi.require_version('Atspi', '2.0'); \\
from gi.repository import Atspi; Atspi.get_desktop(0)" >/dev/null 2>&1
  '$program' >>'$work/program.out' 2>&1 &
  pid=\$!
  expect "Start-up done" "start-up" 300
  sleep 2
}
stop_program() {
  kill -TERM \$pid
  wait \$pid 2>/dev/null || true
}

# The scenes are driven by keys, as a learner without a pointer would; each
# walk ends on the control it names, wherever the window puts it.
home() { key ctrl+shift+h; sleep 2; }  # the Home tab
# Home's course list is the stop before its page's link, which opens the
# course the list chose: the second course chosen there, opened.
open_speed_course() {
  walk Tab description '^orv:open_tab='
  key shift+Tab
  key Home; key Down; key Return; sleep 6
}
view_number() {  # the number the course stores for a view
  case \$1 in Course) echo 1;; Profile) echo 2;; Drills) echo 3;; Solo) echo 4;; Media) echo 5;; esac
}
view() {  # a view button pressed; the keyboard goes back to the tab strip
  button \$1; key Return
  expect_view \$(view_number \$1) \$1
  tab_strip
  sleep 2
}
play() { key space; }  # Play, or Stop while it plays, on the course's toolbar

rm -rf $work/data; mkdir -p $work/data
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/data/config XDG_RUNTIME_DIR=$work/runtime
export SDL_DISKAUDIOFILE=$work/disk-audio.raw
log=$work/data/Kellmoor/ORV3/logs/debug_logs.txt
start_program
# A fresh data folder starts on the choice of language, with the keyboard on
# the current one: English.
key Return; sleep 2
grep -q "<language>eng<" $work/data/Kellmoor/ORV3/config.xml || fail "English was not chosen"
measure "ours: Home" \$pid

# The ear course: open it, start a melodic-line question, stop it.
# Home's page link opens the ear course, the course its list shows first;
# its Lines button, then its Start button, start a question.
walk Tab description '^orv:open_tab=BOLU\$'; key Return; sleep 8
button Lines; key Return; sleep 2
button Start
mark; key Return
expect "Ear course plays a question" "the ear course's question did not play"
sleep 3
key Escape
measure "ours: ear course after Stop" \$pid

# The same exercise started again and left without an answer: it replays the
# question with help and then stops by itself.
button Start
mark; key Return
expect "Ear course plays a question" "the ear course's question did not play again"
expect "Ear course stopped after plays without an answer" \
  "the ear course did not stop by itself" 600
measure "ours: ear course stopped by itself" \$pid

# The speed course: back Home, open it, play a drill, stop it.
home
open_speed_course
view Drills
# The first drill's link, the first marked link past the toolbar, opens it;
# back on the tab strip, Space is the page's: it plays.
walk Tab description '^kva:'; key Return; sleep 3
tab_strip
mark; play
expect "Drill .* plays" "the first drill did not play"
sleep 4
key Escape
look drill
measure "ours: speed course after Stop" \$pid

home
measure "ours: Home after a drill" \$pid

# Its media page, left standing.
open_speed_course
view Media
measure "ours: speed course, media" \$pid

# The demo clip opened from the list, played along its plan, stopped.
# Back from the tab strip: the media list, the page's last stop, where Home
# selects its first row (the demo clip); then its bar's Open, pressed; back on
# the tab strip, Space is the page's: it plays.
key shift+Tab; key Home; sleep 1
button Open; key Return; sleep 5  # Open, and its decoding
tab_strip
mark; play
expect "Media trainer plays along" "the demo clip did not play"
sleep 4
key Escape
measure "ours: media after Stop" \$pid

home
measure "ours: Home after media" \$pid

# A video added to the list: standing where it opened, then played from a
# click on its track (a new clip has no loop for the speed plan yet), stopped
# with Escape, then Home. That it played is seen in the window:
# the picture moves while it plays and stands after Stop.
open_speed_course
button Add; key Return; sleep 2  # Add, and the file dialog takes the file's path
mark
xdotool type --delay 20 '$work/video.y4m'; sleep 0.5
xdotool key Return
expect "Media trainer opened a video" "the video did not open"
sleep 2
find_track
look video
measure "ours: video opened" \$pid
click \$track_x \$track_y; sleep 1  # the track, a fifth of the way in
picture_moves || fail "the video did not play"
key Escape; sleep 1  # Stop
picture_moves && fail "the video did not stop"
measure "ours: video after Stop" \$pid
rss_first=\$(rss_mib \$pid)
# Played again from where the library rested, and stopped again.
click \$track_x \$track_y; sleep 1
picture_moves || fail "the video did not play after its rest"
key Escape; sleep 1
picture_moves && fail "the video did not stop the second time"
measure "ours: video after a second Stop" \$pid
# Played from a click on its track, with the pointer left there: the range
# plays to its end, and the video stands.
click \$track_x \$track_y; sleep 1
picture_moves || fail "the video did not play from its track"
sleep 7
picture_moves && fail "the video did not stand at the end of its range"
measure "ours: video with the pointer on its track" \$pid
# Played and stopped until it has rested 20 times in all (three above).
for rest in \$(seq 4 20); do
  click \$track_x \$track_y; sleep 1
  picture_moves || fail "the video did not play again before its rest \$rest"
  key Escape; sleep 3
done
echo "rss: video after 1 and after 20 rests: \$rss_first MiB, \$(rss_mib \$pid) MiB"
home
measure "ours: Home after a video" \$pid

# A restart into each view of the speed course: the view chosen, the program
# ended and started again, the course opened from Home shows it first.
for v in Course Profile Drills Solo Media; do
  open_speed_course
  view \$v
  home
  stop_program
  start_program
  walk Tab role '^page tab list\$'
  open_speed_course
  look restarted-\$v
  measure "ours: restarted into \$v" \$pid
  home
done
measure "ours: Home after the restarts" \$pid

stop_program
rm -f $work/disk-audio.raw
[ -n "\${MEASURE_PEER:-}" ] || exit 0
'$peer' >/dev/null 2>&1 &
peer=\$!
sleep 2
measure "peer: idle Qt window" \$peer
kill -TERM \$peer
wait \$peer 2>/dev/null || true
exit 0
SCRIPT
drivers=(${IDLE_DRIVERS:-dummy disk})
for driver in "${drivers[@]}"; do
  echo "measuring $seconds s per scene after $settle s to settle (audio driver $driver)"
  peer_too=""
  [ "$driver" != "${drivers[-1]}" ] || peer_too=1
  # The walks read the program's controls over the assistive-technology bus
  # of a session bus of the run's own; its socket lies in the run's own
  # runtime folder, so that runs side by side never share it.
  XDG_RUNTIME_DIR=$work/runtime SDL_AUDIODRIVER=$driver MEASURE_PEER=$peer_too \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- "$root/tests/support/on_virtual_display.sh" \
    "${IDLE_SCREEN:-1600x1000}" "$root/tests/support/under_window_manager.sh" bash "$work/scenes.sh"
done
