#!/bin/bash
# Idle figures: CPU time and wake-ups of the running program while nothing
# happens, beside an idle Qt window (bench_idle_peer) started the same way
# under the same virtual display.
#
# For each scene it waits for the program to settle, then reads over the
# measuring time (30 s unless IDLE_SECONDS says otherwise):
#   CPU        utime + stime of the process (/proc/<pid>/stat), in % of a core;
#   wake-ups   voluntary + involuntary context switches summed over its
#              threads (/proc/<pid>/task/*/status), per second.
# Scenes: Home after start-up and the choice of language; each course tab opened from Home, a question
# or drill played and stopped with Escape; Home after the drill; the speed course's media page left
# standing, then its demo clip played and stopped, and Home after it; then the peer. The goal is at
# most 0.2 % of a core and 5 wake-ups a second. The clicks are at the places of the 1600 x 1000
# window the virtual display shows.
#
# Usage (from the project root, after a build): bench/idle_figures.sh
# IDLE_DETAIL=1 also lists the threads that woke. Needs xvfb-run and xdotool. The scenes run once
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
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/runtime"
chmod 700 "$work/runtime"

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
  awk -v n="\$1" -v dt=\$((t1 - t0)) -v ds=\$(growth $work/before $work/after) -v hz=\$hz -v s=$seconds -v th=\$threads \
    'BEGIN { printf "%-28s %8.3f %% of a core  %7.2f wake-ups/s  (%d threads)\n", n, 100 * dt / hz / s, ds / s, th }'
  if [ -n "${IDLE_DETAIL:-}" ]; then  # the threads that woke, by name
    awk 'NR == FNR { before[\$1] = \$2; next } \$2 > before[\$1] { print \$1, \$2 - before[\$1] }' \
      $work/before $work/after | while read -r tid n; do
      echo "    \$(cat /proc/\$2/task/\$tid/comm 2>/dev/null) \$n"
    done
  fi
}

key() { local w; w=\$(xdotool search --name "\$1" | head -n 1); xdotool key --window "\$w" --clearmodifiers "\$2"; }
click() { local w; w=\$(xdotool search --name "\$1" | head -n 1); xdotool mousemove --window "\$w" \$2 \$3 click 1; }

rm -rf $work/data; mkdir -p $work/data
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/data/config XDG_RUNTIME_DIR=$work/runtime
export SDL_DISKAUDIOFILE=$work/disk-audio.raw
'$program' >'$work/program.out' 2>&1 &
pid=\$!
log=$work/data/Kellmoor/ORV3/logs/debug_logs.txt
for _ in \$(seq 1 600); do grep -q "Start-up done" "\$log" 2>/dev/null && break; sleep 0.1; done
# A fresh data folder starts on the choice of language: English.
click Orvelle 561 145; sleep 2
measure "ours: Home" \$pid

# The ear course: open it, start a melodic-line question, stop it.
click Orvelle 900 238; sleep 8
click Orvelle 155 81; sleep 2
key Orvelle space; sleep 3
key Orvelle Escape
measure "ours: ear course after Stop" \$pid

# The speed course: back Home, open it, play a drill, stop it.
click Orvelle 36 28; sleep 2  # the Home tab
click Orvelle 313 88; sleep 1
click Orvelle 900 238; sleep 8
click Orvelle 552 81; sleep 3
click Orvelle 426 369; sleep 3  # the first drill of the list
click Orvelle 835 81; sleep 4
key Orvelle Escape
measure "ours: speed course after Stop" \$pid

# Home after the drill.
click Orvelle 36 28; sleep 2
measure "ours: Home after a drill" \$pid

# Its media page, left standing.
click Orvelle 313 88; sleep 1  # the speed course from Home again
click Orvelle 900 238; sleep 4
click Orvelle 732 81; sleep 3
measure "ours: speed course, media" \$pid

# The demo clip opened from the list, played along its plan, stopped.
click Orvelle 440 571; sleep 1  # the demo clip, the list's first row
click Orvelle 450 540; sleep 5  # Open, and its decoding
click Orvelle 832 77; sleep 4   # Play along the plan
key Orvelle Escape
measure "ours: media after Stop" \$pid

# Home after the clip.
click Orvelle 36 28; sleep 2
measure "ours: Home after media" \$pid

kill -TERM \$pid; wait \$pid 2>/dev/null
rm -f $work/disk-audio.raw
[ -n "\${MEASURE_PEER:-}" ] || exit 0
'$peer' >/dev/null 2>&1 &
peer=\$!
sleep 2
measure "peer: idle Qt window" \$peer
kill -TERM \$peer; wait \$peer 2>/dev/null
SCRIPT
drivers=(${IDLE_DRIVERS:-dummy disk})
for driver in "${drivers[@]}"; do
  echo "measuring $seconds s per scene after $settle s to settle (audio driver $driver)"
  peer_too=""
  [ "$driver" != "${drivers[-1]}" ] || peer_too=1
  SDL_AUDIODRIVER=$driver MEASURE_PEER=$peer_too xvfb-run -a -s "-screen 0 1600x1000x24" \
    bash "$work/scenes.sh"
done
