#!/usr/bin/env bash
# What an inactive player costs the desktop: its writes to the X server and
# its CPU time over WAIT seconds while it waits, inactive, in an Xvfb of its
# own with no window manager, the focus put at PointerRoot once it shows and
# the pointer off its window (at the screen's middle, the window stored at
# the corner). With AFTER_GRAB=1, another client has first grabbed the
# pointer on the root with it over the window, and let it go with the
# pointer back at the middle: no crossing tells the player of the grab's
# end. The
# programs given take turns run after run; each result is the median of the
# runs and their spread. The writes are counted by strace, which stops the
# player only at the calls it counts.
#
#   bench/idle_cost.sh [-n RUNS] [-w WAIT] [-p PROJECT] PROGRAM...
#
# Here -w names the seconds waited (default 60); the player under strace
# is the child of $player. PROJECT is a built sample
# project (default build/gcc/sample-project), copied for each program.
# Needs Xvfb, strace, and the focus setter built beside the benchmarks
# (build/gcc/bench/x_focus_pointer_root).
set -euo pipefail

# shellcheck source=bench/lib/xvfb.sh
source "$(dirname "$0")/lib/xvfb.sh"
read_bench_options 3 60 "$@"
wait_seconds=$managers
focus_pointer_root=$(realpath "$(dirname "$0")/../build/gcc/bench/x_focus_pointer_root")

# Window.dat: version 696, 5 fields, the client area at 0,0, 640 x 480, not
# maximised, no strings: clear of the pointer, which Xvfb puts at the middle.
store_corner_place() {
  printf '\xb8\x02\0\0\x05\0\0\0\0\0\0\0\0\0\0\0\x80\x02\0\0\xe0\x01\0\0\0\0\0\0\0\0\0\0' \
    >"$1/user_data/Window.dat"
}

# Writes to the X server so far in the player's trace: those on a socket
# whose other end the server holds (ss names the server's ends by its
# socket's path, and the clients' ends beside them).
x_writes() {
  local ends
  ends=$(ss -xH | awk -v path="@/tmp/.X11-unix/X$display" '$5 == path { printf "%s%s", sep, $8; sep = "|" }')
  grep -cE "UNIX-STREAM:\[($ends)[]-]" "$work/writes" || true
}

# CPU time of process $1 so far, in ms (user and system, all its threads).
cpu_ms() { awk -v tick="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 1000 / tick) }' "/proc/$1/stat"; }

# Frames handed over so far by the player in folder $1.
frames() { wc -l <"$1/frames.log"; }

# Waits until the player in folder $1 hands no frame over for a second: it is inactive.
wait_inactive() {
  local before
  for _ in $(seq 30); do
    before=$(frames "$1")
    sleep 1
    [ "$(frames "$1")" -eq "$before" ] && return 0
  done
  echo "the player in $1 stays active" >&2
  exit 1
}

# "WRITES writes, CPU ms" of program $1 in folder $2 over the wait, inactive.
idle_cost() {
  local started pid writes cpu
  started=$(now_ms)
  store_place_with=store_corner_place start_player "$1" "$2" \
    strace --seccomp-bpf -f -qq -yy -e trace=write,writev,sendmsg -o "$work/writes"
  wait_first_frame "$started" "$2" "$1"
  pid=$(pgrep -P "$player")
  if [ "${AFTER_GRAB:-0}" = 1 ]; then
    DISPLAY=":$display" "$focus_pointer_root" after-grab 320 240
  else
    DISPLAY=":$display" "$focus_pointer_root"
  fi
  wait_inactive "$2"
  writes=$(x_writes)
  cpu=$(cpu_ms "$pid")
  sleep "$wait_seconds"
  echo "$(($(x_writes) - writes)) $(($(cpu_ms "$pid") - cpu))"
  kill -TERM "$pid"
  wait "$player" || true
}

# Runs idle_cost for each program $runs times, taking turns, and prints the
# medians of the writes and of the CPU time.
copy_projects "$project" "${!programs[@]}"
for index in "${!programs[@]}"; do echo "program $((index + 1)): ${programs[$index]}"; done
start_desktop none
order=("${!programs[@]}")
for index in "${order[@]}"; do : >"$work/$index/costs"; done
for ((run = 0; run < runs; ++run)); do
  for index in "${order[@]}"; do
    (cd "$work/$index/project" && idle_cost "${programs[$index]}" "$PWD") >>"$work/$index/costs"
  done
  mapfile -t order < <(printf '%s\n' "${order[@]}" | tac)
done
printf '%-10s  %-24s  %-24s\n' program "X writes in ${wait_seconds} s" "CPU in ${wait_seconds} s"
for index in "${!programs[@]}"; do
  printf '%-10s  %-24s  %-24s\n' "$((index + 1))" \
    "$(cut -d' ' -f1 <"$work/$index/costs" | unit=writes summary)" \
    "$(cut -d' ' -f2 <"$work/$index/costs" | summary)"
done
