#!/bin/bash
# Start-up timing: starts the program offscreen five times, each with a fresh
# data home, and reports the median time from launch to "Main window shown"
# and to "Start-up done" (the one-second countdown included).
# Usage: bench/startup.sh [path/to/orv3] (default: build/bin/orv3)
set -euo pipefail

program="${1:-$(dirname "$0")/../build/bin/orv3}"
runs=5
[ -x "$program" ] || { echo "no program at $program (build first)" >&2; exit 1; }

# "HH:MM:SS:mmm" (as the debug log stamps its lines) -> milliseconds of the day.
to_ms() {
  IFS=: read -r h m s ms <<<"$1"
  echo $(( (10#$h * 3600 + 10#$m * 60 + 10#$s) * 1000 + 10#$ms ))
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

shown_times=()
done_times=()
for run in $(seq 1 $runs); do
  work="$(mktemp -d)"
  mkdir -p "$work/data" "$work/runtime"
  chmod 700 "$work/runtime"
  log="$work/data/Kellmoor/ORV3/logs/debug_logs.txt"
  launch="$(date +%H:%M:%S:%3N)"
  XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
    SDL_AUDIODRIVER=dummy "$program" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 200); do
    grep -q "Start-up done" "$log" 2>/dev/null && break
    sleep 0.05
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  shown="$(grep -m1 "Main window shown" "$log" | cut -d' ' -f1)"
  started="$(grep -m1 "Start-up done" "$log" | cut -d' ' -f1)"
  rm -rf "$work"
  if [ -z "$shown" ] || [ -z "$started" ]; then
    echo "run $run: the log lacks its lines" >&2
    exit 1
  fi
  t0="$(to_ms "$launch")"
  shown_times+=( $(( $(to_ms "$shown") - t0 )) )
  done_times+=( $(( $(to_ms "$started") - t0 )) )
  echo "run $run: window shown after ${shown_times[-1]} ms, start-up done after ${done_times[-1]} ms"
done

echo "median: window shown $(printf '%s\n' "${shown_times[@]}" | median) ms (goal < 300)," \
     "start-up done $(printf '%s\n' "${done_times[@]}" | median) ms (goal < 1500)"
