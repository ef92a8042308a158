# Shared by the benches that start the player in an Xvfb of their own:
# sourced, then `read_bench_options RUNS MANAGERS "$@"` reads the command line
#   [-n RUNS] [-w MANAGERS] [-p PROJECT] PROGRAM...
# into $runs, $managers, $project and $programs, and makes $work, removed at the exit.

server=0 manager=0 display=

read_bench_options() {
  runs=$1 managers=$2
  shift 2
  project="$(dirname "${BASH_SOURCE[0]}")/../../build/gcc/sample-project"
  local option OPTIND=1 program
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
  work=$(mktemp -d /tmp/zandrel-bench-XXXXXX)
  trap 'stop_desktop; rm -rf "$work"' EXIT
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Window.dat: version 696, 5 fields, the client area at 300,200, 640 x 480, not maximised, no strings.
store_place() {
  printf '\xb8\x02\0\0\x05\0\0\0\x2c\x01\0\0\xc8\0\0\0\x80\x02\0\0\xe0\x01\0\0\0\0\0\0\0\0\0\0' \
    >"$1/user_data/Window.dat"
}

# "median UNIT (min-max)" of the numbers on standard input, $unit naming them (ms unless set).
summary() {
  sort -n | awk -v unit="${unit:-ms}" '{ v[NR] = $1 } END { printf "%s %s (%s-%s)", v[int((NR + 1) / 2)], unit, v[1], v[NR] }'
}

# An Xvfb, then window manager $1 (none: no window manager) on it; $display names it.
start_desktop() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 &
  server=$!
  exec 3>&-
  until [ -s "$work/display" ]; do sleep 0.05; done
  display=$(cat "$work/display")
  if [ "$1" != none ]; then
    DISPLAY=":$display" HOME="$work" "$1" >/dev/null 2>&1 &
    manager=$!
    sleep 2  # it has taken the screen and framed what was there
  fi
}

stop_desktop() {
  for pid in $manager $server; do [ "$pid" -gt 0 ] && kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  manager=0 server=0
  rm -f "$work/display"
}

# A copy of project $1 for each program index given after it, each with a runtime folder of its own.
copy_projects() {
  local project=$1 index
  shift
  for index in "$@"; do
    mkdir -p "$work/$index/run"
    chmod 700 "$work/$index/run"
    cp -r "$project/." "$work/$index/project"
  done
}

# Starts program $1 in folder $2 (a copied project) with the environment
# assignments after them, its frames logged; $player is its pid. The place
# is stored by $store_place_with when set, else by store_place.
start_player() {
  local program=$1 folder=$2
  shift 2
  "${store_place_with:-store_place}" "$folder"
  rm -f "$folder/frames.log"
  (cd "$folder" && exec env DISPLAY=":$display" SDL_VIDEODRIVER=x11 ZANDREL_FRAME_LOG="$folder/frames.log" \
    ZANDREL_RUNTIME_DIR="$(dirname "$folder")/run" "$@" "$program" >/dev/null 2>&1) &
  player=$!
}

# Waits for the first frame of the player started last (a minute at most).
wait_first_frame() {
  local started=$1
  until [ -s "$2/frames.log" ]; do
    if ! kill -0 "$player" 2>/dev/null || [ $(($(now_ms) - started)) -gt 60000 ]; then
      echo "no frame from $3" >&2
      exit 1
    fi
    sleep 0.002
  done
}

# Ends the player started last as a log-out ends it.
end_player() {
  kill -TERM "$player"
  wait "$player" || true
}

# The programs compared, and the head of their table, its first column named $1.
table_head() {
  local index
  for index in "${!programs[@]}"; do echo "program $((index + 1)): ${programs[$index]}"; done
  printf '%-8s' "$1"
  for index in "${!programs[@]}"; do printf '  %-24s' "program $((index + 1))"; done
  echo
}

# Runs `$2 PROGRAM FOLDER` $runs times for each program of $programs in its
# copy of $project, the programs taking turns, and prints a row named $1 of the medians.
compare_row() {
  local measure=$2 index run order
  for index in "${!programs[@]}"; do : >"$work/$index/times"; done
  # The order turns round each run: no program always follows the same one.
  order=("${!programs[@]}")
  for ((run = 0; run < runs; ++run)); do
    for index in "${order[@]}"; do
      (cd "$work/$index/project" && "$measure" "${programs[$index]}" "$PWD") >>"$work/$index/times"
    done
    mapfile -t order < <(printf '%s\n' "${order[@]}" | tac)
  done
  printf '%-8s' "$1"
  for index in "${!programs[@]}"; do printf '  %-24s' "$(summary <"$work/$index/times")"; done
  echo
}

# For each window manager of $managers, a row of compare_row in an Xvfb of its own.
compare_programs() {
  local measure=$1 name
  copy_projects "$project" "${!programs[@]}"
  table_head manager
  for name in $managers; do
    start_desktop "$name"
    compare_row "$name" "$measure"
    stop_desktop
  done
}
