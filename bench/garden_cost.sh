#!/usr/bin/env bash
# What a garden frame costs, against two yardsticks measured in the same run:
# atlantis (Debian's xscreensaver-gl-extra), a GL screensaver of the same
# kind, and the same program drawing one full-window textured layer instead
# of the garden (the floor of any textured garden). Each program runs in an
# 800x600 window on Xvfb with software rendering on one thread
# (LP_NUM_THREADS=1), unpaced. Lumeria's clock steps a fixed 1/30 s a frame,
# as when it runs paced at its default rate: every run draws the same frames,
# and the long run sees twenty seconds of flight (butterflies near the camera
# cover more of the picture and cost more).
#
#   bench/garden_cost.sh [BUILD_DIR]
#
# CPU per frame is taken between two points of a run, so start-up and
# loading are left out: for Lumeria the difference of a long and a short run
# (user + system CPU over the difference in frames), for atlantis two
# readings of its CPU and of its swap count (counted by swap_count.c,
# preloaded) ten seconds apart. Peak resident memory is each program's own.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build}
. scripts/deps.sh

BIN=$ROOT/$BUILD/bin
ATLANTIS=/usr/libexec/xscreensaver/atlantis
for need in "$BIN/lumeria" "$BIN/lumeria_content" "$BIN/pack0.pak" "$BIN/hollin-catalogue" "$ATLANTIS"; do
  [ -e "$need" ] || { echo "missing: $need (build first; atlantis comes with xscreensaver-gl-extra)" >&2; exit 1; }
done
WORK=$(mktemp -d)
XVFB=
ATL=
cleanup() {
  [ -n "$ATL" ] && kill "$ATL" 2>/dev/null || true
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

cc -shared -fPIC -O2 -o "$WORK/swap_count.so" "$ROOT/bench/swap_count.c" -ldl

# Two installations of the program: the garden and the single layer.
install_garden() {   # FOLDER PACK
  mkdir -p "$1/xdg"
  cp "$BIN/lumeria" "$1/"
  cp "$2" "$1/pack0.pak"
  XDG_DATA_HOME=$1/xdg "$BIN/hollin-catalogue" add-product 0 1 100 Lumeria "$1" >/dev/null
}
install_garden "$WORK/garden" "$BIN/pack0.pak"
"$BIN/lumeria_content" "$WORK/layer.pak" --reference-layer --staging "$WORK/staging" >/dev/null
install_garden "$WORK/layer" "$WORK/layer.pak"

export SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GSETTINGS_BACKEND=memory LP_NUM_THREADS=1
read -r DISPLAY XVFB < <(lumeria_start_xvfb)
export DISPLAY

# lumeria FOLDER FRAMES: "CPU_SECONDS PEAK_KIB" of one unpaced run.
lumeria() {
  XDG_DATA_HOME=$1/xdg /usr/bin/time -f '%U %S %M' -o "$WORK/time" \
    "$1/lumeria" /s +v_fullscreen 0 +v_resolutin 800x600 +t_max_fps 0 +t_max_frames "$2" +s_random_seed 7 +t_fixed_frame_time 0.0333 \
    >/dev/null 2>&1
  awk '{print $1 + $2, $3}' "$WORK/time"
}

# one_difference FOLDER: "MS_PER_FRAME PEAK_KIB" of one long-minus-short pair of runs.
one_difference() {
  local short long p
  read -r short _ < <(lumeria "$1" 100)
  read -r long p < <(lumeria "$1" 700)
  awk -v a="$short" -v b="$long" -v p="$p" 'BEGIN{printf "%.3f %d\n", 1000 * (b - a) / 600, p}'
}

# garden_and_layer: "GARDEN_MS GARDEN_PEAK LAYER_MS LAYER_PEAK", each the best of
# five differences. The two programs take turns, so that a slow spell of this
# shared machine weighs on both alike; the best is the least disturbed.
garden_and_layer() {
  local g= gp=0 l= lp=0 ms p
  for _ in 1 2 3 4 5; do
    read -r ms p < <(one_difference "$WORK/garden")
    if [ -z "$g" ] || awk -v a="$ms" -v b="$g" 'BEGIN{exit !(a < b)}'; then g=$ms; fi
    [ "$p" -gt "$gp" ] && gp=$p
    read -r ms p < <(one_difference "$WORK/layer")
    if [ -z "$l" ] || awk -v a="$ms" -v b="$l" 'BEGIN{exit !(a < b)}'; then l=$ms; fi
    [ "$p" -gt "$lp" ] && lp=$p
  done
  echo "$g $gp $l $lp"
}

TICK=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
swaps() { tr -d ' \n' <"$WORK/swaps"; }

atlantis_per_frame() {
  SWAP_COUNT_FILE=$WORK/swaps LD_PRELOAD=$WORK/swap_count.so "$ATLANTIS" -geometry 800x600+0+0 -delay 0 >/dev/null 2>&1 &
  ATL=$!
  sleep 3
  local t0 s0 t1 s1 peak
  t0=$(ticks $ATL); s0=$(swaps)
  sleep 10
  t1=$(ticks $ATL); s1=$(swaps)
  peak=$(awk '/VmHWM/{print $2}' "/proc/$ATL/status")
  kill "$ATL"; wait "$ATL" 2>/dev/null || true
  ATL=
  awk -v a="$t0" -v b="$t1" -v m="$s0" -v n="$s1" -v t="$TICK" -v p="$peak" \
    'BEGIN{printf "%.3f %d %.1f\n", 1000 * (b - a) / t / (n - m), p, (n - m) / 10}'
}

echo "Frame cost at 800x600, Xvfb, llvmpipe with LP_NUM_THREADS=1, unpaced (CPU per frame, best of five)"
read -r garden gpeak layer lpeak < <(garden_and_layer)
read -r atlantis apeak afps < <(atlantis_per_frame)
awk -v g="$garden" -v l="$layer" -v a="$atlantis" -v gp="$gpeak" -v lp="$lpeak" -v ap="$apeak" -v af="$afps" 'BEGIN{
  printf "  garden                      %6.2f ms/frame   peak resident %4d MiB\n", g, gp / 1024
  printf "  one full-window layer       %6.2f ms/frame   peak resident %4d MiB\n", l, lp / 1024
  printf "  atlantis                    %6.2f ms/frame   peak resident %4d MiB  (%.0f frames/s)\n", a, ap / 1024, af
  printf "  garden / layer    %.2f (at most 1.3 wanted)\n", g / l
  printf "  garden / atlantis %.2f (below 1 wanted)\n", g / a
}'
