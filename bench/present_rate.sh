#!/usr/bin/env bash
# Presents a second while the game plays, over an X connection whose bytes
# are held DELAY ms each way (a display across a network) by a forwarder in
# front of an Xvfb of its own, for each delay named, no window manager, the
# player drawing with the desktop's own renderer. The programs given take
# turns run after run; each result is the median of the runs and their spread.
#
#   bench/present_rate.sh [-n RUNS] [-w "0 5 10"] [-p PROJECT] PROGRAM...
#
# Here -w names the delays. PROJECT is a built sample project (default
# build/gcc/sample-project), copied for each program. Needs Xvfb, and the
# forwarder and present counter built beside the benchmarks (build/gcc/bench).
set -euo pipefail

# shellcheck source=bench/lib/xvfb.sh
source "$(dirname "$0")/lib/xvfb.sh"
read_bench_options 6 "0 5 10" "$@"
built=$(realpath "$(dirname "$0")/../build/gcc/bench")
forwarder=0
trap 'kill "$forwarder" 2>/dev/null || true; stop_desktop; rm -rf "$work"' EXIT

# The number of presents counted so far.
presents() { tr -d ' \n' <"$work/presents"; }

# Presents a second of program $1 in folder $2, over 5 s once it has played 3 s.
present_rate() {
  local started before
  started=$(now_ms)
  start_player "$1" "$2" DISPLAY=":$forwarded" LD_PRELOAD="$built/libpresent_count.so" \
    PRESENT_COUNT_FILE="$work/presents"
  wait_first_frame "$started" "$2" "$1"
  sleep 3
  before=$(presents)
  sleep 5
  echo $((($(presents) - before) / 5))
  end_player
}

unit="a second"
copy_projects "$project" "${!programs[@]}"
table_head delay
start_desktop none
forwarded=$((display + 100))
for delay in $managers; do
  "$built/x_delay_forwarder" "$forwarded" "$display" "$delay" &
  forwarder=$!
  until [ -S "/tmp/.X11-unix/X$forwarded" ]; do sleep 0.05; done
  compare_row "$delay ms" present_rate
  kill "$forwarder"
  wait "$forwarder" 2>/dev/null || true
  rm -f "/tmp/.X11-unix/X$forwarded"
done
