#!/usr/bin/env bash
# The frame rate that a frame-rate cap delivers: the garden, paced by itself
# at t_max_fps (30 by default, as without a display that paces it), windowed
# at 800x600 on Xvfb with software rendering.
#
#   bench/frame_rate.sh [BUILD_DIR] [FPS ...]
#
# Frames per second once started: the difference of a run of 10 s of frames
# and one of 2 s, in frames over the difference in wall time from the end of
# start-up to the last frame (the statistics line of a run bounded by
# t_max_frames), so start-up and the last frame's own length cancel out. Five
# turns; the median, the lowest and the highest, with the load average
# before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build}
shift || true
RATES=("$@")
[ ${#RATES[@]} -gt 0 ] || RATES=(30)
. scripts/deps.sh

BIN=$ROOT/$BUILD/bin
[ -x "$BIN/lumeria" ] || { echo "build first: $BIN/lumeria is missing" >&2; exit 1; }
WORK=$(mktemp -d)
XVFB=
cleanup() {
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

export XDG_DATA_HOME=$WORK/xdg
DATA=$(lumeria_bench_garden "$BIN" "$WORK/garden")
export SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GSETTINGS_BACKEND=memory
read -r DISPLAY XVFB < <(lumeria_start_xvfb)
export DISPLAY

load() { cut -d' ' -f1-3 /proc/loadavg; }
# wall FPS FRAMES: seconds from the end of start-up to the last frame.
wall() {
  "$WORK/garden/lumeria" /s +v_fullscreen 0 +v_resolutin 800x600 +s_random_seed 7 \
    +t_max_fps "$1" +t_max_frames "$2" | sed -n 's/.* wall \([0-9.]*\) s.*/\1/p' | tail -n 1
}

echo "Frame rate under a cap: the garden windowed at 800x600 on Xvfb, software rendering; data: $DATA"
for fps in "${RATES[@]}"; do
  before=$(load)
  rates=()
  for _ in 1 2 3 4 5; do
    short=$(wall "$fps" $((2 * fps + 1)))
    long=$(wall "$fps" $((10 * fps + 1)))
    rates+=("$(awk -v s="$short" -v l="$long" -v n=$((8 * fps)) 'BEGIN{printf "%.2f", n / (l - s)}')")
  done
  sorted=$(printf '%s\n' "${rates[@]}" | sort -g | tr '\n' ' ')
  read -r low _ median _ high <<<"$sorted"
  echo "t_max_fps $fps: $median frames/s (median of 5; lowest $low, highest $high; runs: ${rates[*]})" \
    "load average $before before, $(load) after"
done
