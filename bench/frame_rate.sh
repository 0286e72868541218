#!/usr/bin/env bash
# The frame rate that a frame-rate cap delivers: the garden, paced by itself
# at t_max_fps (30 by default, as without a display that paces it), windowed
# at 800x600 on Xvfb with software rendering.
#
#   bench/frame_rate.sh [BUILD_DIR] [FPS ...]
#
# Frames per second once started: the program runs in the background with
# bench/swap_count.c preloaded (which counts the buffer swaps and stamps the
# last one); from three seconds after its first frame, two readings twenty
# seconds apart give the frames and the exact time between their swaps.
# Three turns; the median, the lowest and the highest, with the load average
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

cc -shared -fPIC -O2 -o "$WORK/swap_count.so" "$ROOT/bench/swap_count.c" -ldl
load() { cut -d' ' -f1-3 /proc/loadavg; }
stamp() { if [ -s "$WORK/swaps" ]; then awk '{print $1, $2}' "$WORK/swaps"; else echo "0 0"; fi; }
# rate FPS: frames per second delivered under t_max_fps FPS.
rate() {
  rm -f "$WORK/swaps"
  SWAP_COUNT_FILE=$WORK/swaps LD_PRELOAD=$WORK/swap_count.so "$WORK/garden/lumeria" /s +v_fullscreen 0 \
    +v_resolutin 800x600 +s_random_seed 7 +t_max_fps "$1" >/dev/null 2>&1 &
  local pid=$! n0 s0 n1 s1
  for _ in $(seq 600); do [ -s "$WORK/swaps" ] && break; sleep 0.1; done
  sleep 3
  read -r n0 s0 < <(stamp)
  sleep 20
  read -r n1 s1 < <(stamp)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v n=$((n1 - n0)) -v s=$((s1 - s0)) 'BEGIN{printf "%.2f", (s > 0 ? n / (s / 1e9) : 0)}'
}

echo "Frame rate under a cap: the garden windowed at 800x600 on Xvfb, software rendering; data: $DATA"
for fps in "${RATES[@]}"; do
  before=$(load)
  rates=()
  for _ in 1 2 3; do rates+=("$(rate "$fps")"); done
  read -r low median high <<<"$(printf '%s\n' "${rates[@]}" | sort -g | tr '\n' ' ')"
  echo "t_max_fps $fps: $median frames/s (median of 3; lowest $low, highest $high)," \
    "load average $before before, $(load) after"
done
