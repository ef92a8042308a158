#!/usr/bin/env bash
# What the other programs on the desktop meet while a player starts: another
# client's longest X round trip from the player's start to its first title
# frame, under each window manager named (none: no window manager) in an
# Xvfb of its own, the player drawing with the desktop's own renderer. The
# programs given take turns run after run; each result is the median of the
# runs and their spread. Load the machine beside it to see a busy desktop.
#
#   bench/start_round_trip.sh [-n RUNS] [-w "none openbox"] [-p PROJECT] PROGRAM...
#
# PROJECT is a built sample project (default build/gcc/sample-project),
# copied for each program. Needs Xvfb, the window managers named, and the
# probe built beside the benchmarks (build/gcc/bench/x_round_trip_probe).
set -euo pipefail

# shellcheck source=bench/lib/xvfb.sh
source "$(dirname "$0")/lib/xvfb.sh"
read_bench_options 10 "none openbox" "$@"
probe=$(realpath "$(dirname "$0")/../build/gcc/bench/x_round_trip_probe")

# The probe's longest round trip while program $1 in folder $2 starts.
round_trip_during_start() {
  local started probe_pid
  DISPLAY=":$display" "$probe" >"$work/longest" &
  probe_pid=$!
  started=$(now_ms)
  start_player "$1" "$2"
  wait_first_frame "$started" "$2" "$1"
  kill -TERM "$probe_pid"
  wait "$probe_pid"
  cat "$work/longest"
  end_player
}

compare_programs round_trip_during_start
