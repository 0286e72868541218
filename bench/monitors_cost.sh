#!/usr/bin/env bash
# What a garden per monitor costs: the CPU of one frame of the wallpaper over
# the root window of
#   one     a 1920x1080 screen, one monitor;
#   two     a 3840x1080 screen split into two 1920x1080 monitors (xrandr
#           --setmonitor), so the frame is drawn once per monitor;
#   same    a 2720x1530 screen, one 16:9 monitor with the pixels of two.
# Drawing per monitor should cost what its pixels cost: two near same, and
# near twice one. (The 3840x1080 screen as one monitor is no yardstick: at
# 32:9 the one garden fills a small part of it.)
#
#   bench/monitors_cost.sh [BUILD_DIR] [ROUNDS]
#
# Software rendering on one thread (LP_NUM_THREADS=1), unpaced, the clock
# stepping a fixed 1/30 s a frame so that every run draws the same frames.
# CPU per frame is the difference of a long and a short run (user + system
# over the difference in frames), which leaves start-up and loading out; the
# three take turns for ROUNDS rounds (default 3) and the best of each is
# kept, the least disturbed on a shared machine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build}
ROUNDS=${2:-3}

BIN=$ROOT/$BUILD/bin
for need in "$BIN/lumeria" "$BIN/pack0.pak" "$BIN/hollin-catalogue"; do
  [ -e "$need" ] || { echo "missing: $need (build first)" >&2; exit 1; }
done
WORK=$(mktemp -d)
SERVERS=()
cleanup() {
  for pid in "${SERVERS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/garden/xdg"
cp "$BIN/lumeria" "$BIN/pack0.pak" "$WORK/garden/"
XDG_DATA_HOME=$WORK/garden/xdg "$BIN/hollin-catalogue" add-product 0 1 100 Lumeria "$WORK/garden" >/dev/null

# start_server SIZE: prints "DISPLAY PID" of an Xvfb with one screen of SIZE
# that never resets (monitors set by hand must outlive xrandr).
start_server() {
  local fifo num
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset +extension GLX 3>"$fifo" >/dev/null 2>&1 &
  local pid=$!
  read -r -t 20 num <"$fifo"
  rm -f "$fifo"
  [ -n "$num" ] || { echo "Xvfb did not start" >&2; return 1; }
  echo ":$num $pid"
}
read -r ONE pid < <(start_server 1920x1080); SERVERS+=("$pid")
read -r TWO pid < <(start_server 3840x1080); SERVERS+=("$pid")
read -r SAME pid < <(start_server 2720x1530); SERVERS+=("$pid")
DISPLAY=$TWO xrandr --setmonitor LEFT 1920/508x1080/286+0+0 screen >/dev/null
DISPLAY=$TWO xrandr --setmonitor RIGHT 1920/508x1080/286+1920+0 none >/dev/null
echo "one: $(DISPLAY=$ONE xrandr --listmonitors | head -1); two: $(DISPLAY=$TWO xrandr --listmonitors | head -1)"

export SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GSETTINGS_BACKEND=memory LP_NUM_THREADS=1

# cpu DISPLAY FRAMES: CPU seconds of one unpaced wallpaper run.
cpu() {
  DISPLAY=$1 XDG_DATA_HOME=$WORK/garden/xdg /usr/bin/time -f '%U %S' -o "$WORK/time" \
    "$WORK/garden/lumeria" /w +t_max_fps 0 +t_max_frames "$2" +s_random_seed 7 +t_fixed_frame_time 0.0333 \
    >/dev/null 2>&1
  awk '{print $1 + $2}' "$WORK/time"
}

# per_frame DISPLAY: milliseconds of CPU per frame (long run minus short run).
per_frame() {
  local short long
  short=$(cpu "$1" 20)
  long=$(cpu "$1" 120)
  awk -v a="$short" -v b="$long" 'BEGIN{printf "%.2f\n", 1000 * (b - a) / 100}'
}

best() { awk -v a="$1" -v b="$2" 'BEGIN{print (b == "" || a < b) ? a : b}'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }
b_one= b_two= b_same=
for round in $(seq "$ROUNDS"); do
  one=$(per_frame "$ONE"); two=$(per_frame "$TWO"); same=$(per_frame "$SAME")
  echo "round $round: CPU ms per frame  one $one  two $two  same $same  (two / one $(ratio "$two" "$one"), two / same $(ratio "$two" "$same"))"
  b_one=$(best "$one" "$b_one"); b_two=$(best "$two" "$b_two"); b_same=$(best "$same" "$b_same")
done
echo "best: one $b_one ms, two $b_two ms, same $b_same ms per frame"
echo "two / one = $(ratio "$b_two" "$b_one") (pixels: 2.00), two / same = $(ratio "$b_two" "$b_same") (pixels: 1.00)"
