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

runs=12
managers="none openbox twm"
project="$(dirname "$0")/../build/gcc/sample-project"
while getopts "n:w:p:" option; do
  case $option in
    n) runs=$OPTARG ;;
    w) managers=$OPTARG ;;
    p) project=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-n RUNS] [-w MANAGERS] [-p PROJECT] PROGRAM..." >&2; exit 2; }
programs=()
for program in "$@"; do programs+=("$(realpath "$program")"); done

work=$(mktemp -d /tmp/zandrel-first-frame-XXXXXX)
server=0 manager=0
cleanup() {
  for pid in $manager $server; do [ "$pid" -gt 0 ] && kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Window.dat: version 696, 5 fields, the client area at 300,200, 640 x 480, not maximised, no strings.
store_place() {
  printf '\xb8\x02\0\0\x05\0\0\0\x2c\x01\0\0\xc8\0\0\0\x80\x02\0\0\xe0\x01\0\0\0\0\0\0\0\0\0\0' \
    >"$1/user_data/Window.dat"
}

# Milliseconds from the start of program $1 in folder $2 to its first frame
# handed over; the player is then ended as a log-out ends it.
first_frame() {
  local program=$1 folder=$2 started pid
  store_place "$folder"
  rm -f "$folder/frames.log"
  started=$(now_ms)
  (cd "$folder" && DISPLAY=":$display" SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software \
    SDL_FRAMEBUFFER_ACCELERATION=0 ZANDREL_FRAME_LOG="$folder/frames.log" ZANDREL_RUNTIME_DIR="$(dirname "$folder")/run" \
    exec "$program" >/dev/null 2>&1) &
  pid=$!
  until [ -s "$folder/frames.log" ]; do
    if ! kill -0 "$pid" 2>/dev/null || [ $(($(now_ms) - started)) -gt 60000 ]; then
      echo "no frame from $program" >&2
      exit 1
    fi
    sleep 0.002
  done
  echo $(($(now_ms) - started))
  kill -TERM "$pid"
  wait "$pid" || true
}

# "median (min-max)" of the numbers on standard input.
summary() {
  sort -n | awk '{ v[NR] = $1 } END { printf "%d ms (%d-%d)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

for index in "${!programs[@]}"; do
  mkdir -p "$work/$index/run"
  chmod 700 "$work/$index/run"
  cp -r "$project/." "$work/$index/project"
done

for index in "${!programs[@]}"; do echo "program $((index + 1)): ${programs[$index]}"; done
printf '%-8s' "manager"
for index in "${!programs[@]}"; do printf '  %-24s' "program $((index + 1))"; done
echo
for name in $managers; do
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 &
  server=$!
  exec 3>&-
  until [ -s "$work/display" ]; do sleep 0.05; done
  display=$(cat "$work/display")
  if [ "$name" != none ]; then
    DISPLAY=":$display" HOME="$work" "$name" >/dev/null 2>&1 &
    manager=$!
    sleep 2  # it has taken the screen and framed what was there
  fi
  for index in "${!programs[@]}"; do : >"$work/$index/times"; done
  # The order turns round each run: no program always follows the same one.
  order=("${!programs[@]}")
  for ((run = 0; run < runs; ++run)); do
    for index in "${order[@]}"; do
      (cd "$work/$index/project" && first_frame "${programs[$index]}" "$PWD") >>"$work/$index/times"
    done
    order=($(printf '%s\n' "${order[@]}" | tac))
  done
  printf '%-8s' "$name"
  for index in "${!programs[@]}"; do printf '  %-24s' "$(summary <"$work/$index/times")"; done
  echo
  for pid in $manager $server; do [ "$pid" -gt 0 ] && kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  manager=0 server=0
  rm -f "$work/display"
done
