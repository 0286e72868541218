#!/usr/bin/env bash
# The whole garden frame as a user's machine runs it: the real program under
# Xvfb (software rendering), windowed at 800x600, with the garden's data when
# it has been built (the packs beside the programs).
#
#   bench/garden_speed.sh [BUILD_DIR]
#
# Reports, for LP_NUM_THREADS=1, unset (the program's choice) and one per
# core: frames per second and CPU per frame of the program (user + system
# divided by frames) unpaced ("+t_max_fps 0 +t_max_frames 600"), the X
# server's CPU per frame beside it, and the program's share of the two; the
# cores used when paced at 30 and at 60 frames per second (the whole run, and
# once started); the time from the
# program's start to the end of a one-frame run (start-up, first frame and
# shut-down), with its CPU time beside it (a run that waits on nothing takes
# about as long as its CPU time); the time from start to the first frame on
# screen (the first buffer swap, timed by bench/first_swap.c), beside the
# same time of bench/first_frame_floor.c, which only opens an OpenGL window of
# the same size, clears it and swaps once: the least any OpenGL program pays
# here (the two taking turns); both with the renderer's shader cache warm
# and cold (an empty cache folder for every run); the shared libraries mapped at the first
# frame; and the peak resident memory of a one-frame run, with the data and
# without it, and of a run of 100 frames with the static backdrop kept
# (LP_NUM_THREADS=1).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build}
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

GARDEN=$WORK/garden
export XDG_DATA_HOME=$WORK/xdg
DATA=$(lumeria_bench_garden "$BIN" "$GARDEN")

export SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GSETTINGS_BACKEND=memory
read -r DISPLAY XVFB < <(lumeria_start_xvfb)
export DISPLAY
COMMON=(/s +v_fullscreen 0 +v_resolutin 800x600 +s_random_seed 7)

# Process CPU ticks (user + system) of the X server.
xvfb_ticks() { awk '{print $14 + $15}' "/proc/$XVFB/stat"; }
TICK=$(getconf CLK_TCK)

# run ARGS...: one run; prints the CPU seconds (user + system), the seconds
# from the end of start-up to the last frame (the statistics line), the
# peak resident KiB and the whole run's seconds.
run() {
  local out=$WORK/out err=$WORK/time
  /usr/bin/time -f '%U %S %M %e' -o "$err" "$GARDEN/lumeria" "${COMMON[@]}" "$@" >"$out"
  read -r user sys peak elapsed <"$err"
  local stats
  stats=$(tail -n 1 "$out")
  local wall
  wall=$(sed -n 's/.* wall \([0-9.]*\) s.*/\1/p' <<<"$stats")
  echo "$(awk -v u="$user" -v s="$sys" 'BEGIN{print u + s}') $wall $peak $elapsed"
}

echo "Garden frame benchmark: 800x600 window on Xvfb, software rendering; data: $DATA"

FRAMES=600
# "unset" is the program's own choice for its window (one rendering thread
# per started megapixel: one here); the number of cores is the renderer's
# own default, which the program no longer takes unless the user sets it.
CORES=$(nproc)
for threads in 1 unset "$CORES"; do
  if [ "$threads" = unset ]; then unset LP_NUM_THREADS; else export LP_NUM_THREADS=$threads; fi
  x0=$(xvfb_ticks)
  read -r cpu wall peak _ < <(run +t_max_fps 0 +t_max_frames $FRAMES)
  x1=$(xvfb_ticks)
  awk -v c="$cpu" -v w="$wall" -v n=$FRAMES -v x=$((x1 - x0)) -v t="$TICK" -v p="$peak" -v th="$threads" 'BEGIN{
    xs = x / t
    printf "LP_NUM_THREADS=%-7s unpaced: %6.1f frames/s, program CPU %6.2f ms/frame, X server CPU %5.2f ms/frame, program share %4.1f%%, peak resident %d MiB\n",
      th, n / w, 1000 * c / n, 1000 * xs / n, 100 * c / (c + xs), p / 1024 }'
  for fps in 30 60; do
    # A run of 8 s and one of 4 s: the whole run's share, and the steady
    # share once started (the difference of the two, start-up left out).
    read -r cpu _ _ whole < <(run +t_max_fps $fps +t_max_frames $((fps * 8)))
    read -r cpu4 _ _ whole4 < <(run +t_max_fps $fps +t_max_frames $((fps * 4)))
    awk -v c="$cpu" -v w="$whole" -v c4="$cpu4" -v w4="$whole4" -v f="$fps" -v th="$threads" 'BEGIN{
      printf "LP_NUM_THREADS=%-7s paced at %d: %.3f cores (%.1f s CPU over %.1f s), %.3f cores once started\n",
        th, f, c / w, c, w, (c - c4) / (w - w4) }'
  done
done
unset LP_NUM_THREADS

# Start to first frame: a one-frame run, exec to exit, best of five, with
# the CPU time (user + system) of that best run.
best=
for _ in 1 2 3 4 5; do
  read -r cpu _ _ elapsed < <(LP_NUM_THREADS=1 run +t_max_frames 1)
  ms=$(awk -v e="$elapsed" 'BEGIN{printf "%d", 1000 * e}')
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; bestcpu=$cpu; fi
done
echo "Start to the end of a one-frame run (start-up, first frame, shut-down), LP_NUM_THREADS=1: $best ms" \
  "wall, $(awk -v c="$bestcpu" 'BEGIN{printf "%d", 1000 * c}') ms CPU (best of 5)"

# Start to first frame on screen: the time of the first buffer swap (written
# by the preloaded first_swap.so) less the time just before the start, for
# Lumeria and for the floor program. The two take turns, seven times, and the
# best of each is kept, so that a slow spell of this shared machine weighs on
# both alike; the ratio is of those bests.
cc -shared -fPIC -O2 -o "$WORK/first_swap.so" "$ROOT/bench/first_swap.c" -ldl
# shellcheck disable=SC2046
cc -O2 -o "$WORK/first_frame_floor" "$ROOT/bench/first_frame_floor.c" $(pkg-config --cflags --libs sdl2) -lGL
export LP_NUM_THREADS=1
# first_swap PROGRAM ARGS...: milliseconds from the start to the first swap;
# with COLD set, the run starts from an empty shader cache folder.
first_swap() {
  local t0 t1
  rm -f "$WORK/first"
  rm -rf "$WORK/shader-cache"
  mkdir "$WORK/shader-cache"
  t0=$(date +%s%N)
  if [ -n "${COLD:-}" ]; then
    MESA_SHADER_CACHE_DIR=$WORK/shader-cache FIRST_SWAP_FILE=$WORK/first LD_PRELOAD=$WORK/first_swap.so "$@" \
      >/dev/null 2>&1
  else
    FIRST_SWAP_FILE=$WORK/first LD_PRELOAD=$WORK/first_swap.so "$@" >/dev/null 2>&1
  fi
  read -r t1 <"$WORK/first"
  echo $(( (t1 - t0) / 1000000 ))
}
for cache in warm cold; do
  COLD=
  [ "$cache" = cold ] && COLD=1
  garden_first=
  floor_first=
  for _ in 1 2 3 4 5 6 7; do
    ms=$(first_swap "$GARDEN/lumeria" "${COMMON[@]}" +t_max_frames 1)
    if [ -z "$garden_first" ] || [ "$ms" -lt "$garden_first" ]; then garden_first=$ms; fi
    ms=$(first_swap "$WORK/first_frame_floor")
    if [ -z "$floor_first" ] || [ "$ms" -lt "$floor_first" ]; then floor_first=$ms; fi
  done
  echo "Start to first frame, shader cache $cache, LP_NUM_THREADS=1, best of 7 taking turns: Lumeria $garden_first ms," \
    "an OpenGL window that only clears and swaps $floor_first ms" \
    "($(awk -v g="$garden_first" -v f="$floor_first" 'BEGIN{printf "%.2f", g / f}') times)"
done
COLD=

# Shared libraries mapped once the garden shows.
"$GARDEN/lumeria" "${COMMON[@]}" +t_max_frames 60 >/dev/null &
pid=$!
sleep 1.5
libraries=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
wait "$pid"
echo "Shared libraries mapped at the first frames: $libraries"

# Peak resident memory of a one-frame run, with the data and without it (a
# second folder with the program alone, in a catalogue of its own).
EMPTY=$WORK/empty
mkdir -p "$EMPTY/garden"
cp "$BIN/lumeria" "$EMPTY/garden/"
XDG_DATA_HOME=$EMPTY/xdg "$BIN/hollin-catalogue" add-product 0 1 100 Lumeria "$EMPTY/garden" >/dev/null
peak_of() { /usr/bin/time -f '%M' -o "$WORK/peak" "$@" >/dev/null 2>&1; echo $(( $(cat "$WORK/peak") / 1024 )); }
echo "Peak resident memory of a one-frame run, LP_NUM_THREADS=1: $(peak_of "$GARDEN/lumeria" "${COMMON[@]}" +t_max_frames 1) MiB" \
  "with $DATA, $(XDG_DATA_HOME=$EMPTY/xdg peak_of "$EMPTY/garden/lumeria" "${COMMON[@]}" +t_max_frames 1) MiB without data"
echo "Peak resident memory of 100 frames with the static backdrop kept, LP_NUM_THREADS=1:" \
  "$(peak_of "$GARDEN/lumeria" "${COMMON[@]}" +t_max_fps 0 +t_max_frames 100 +r_static_backdrop 1) MiB"
unset LP_NUM_THREADS
