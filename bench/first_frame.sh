#!/usr/bin/env bash
# The time from a player's start to its first title frame handed over, with
# a place stored in Window.dat (300,200), under each window manager named
# (none: no window manager) in an Xvfb of its own. The programs given take
# turns run after run in the same server, so that they meet the same
# machine; each result is the median of the runs and their spread.
#
#   bench/first_frame.sh [-n RUNS] [-w "none openbox twm"] [-p PROJECT] PROGRAM...
#
# PROJECT is a built sample project (default build/gcc/sample-project),
# copied for each program. Needs Xvfb and the window managers named.
set -euo pipefail

# shellcheck source=bench/lib/xvfb.sh
source "$(dirname "$0")/lib/xvfb.sh"
read_bench_options 12 "none openbox twm" "$@"

# Milliseconds from the start of program $1 in folder $2 to its first frame handed over.
first_frame() {
  local started
  started=$(now_ms)
  start_player "$1" "$2" SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
  wait_first_frame "$started" "$2" "$1"
  echo $(($(now_ms) - started))
  end_player
}

compare_programs first_frame
