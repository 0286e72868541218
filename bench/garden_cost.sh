#!/usr/bin/env bash
# What a garden frame costs, against two yardsticks measured in the same run:
# atlantis (Debian's xscreensaver-gl-extra), a GL screensaver of the same
# kind, and the same program drawing one full-window textured layer instead
# of the garden (the floor of any textured garden). Every program draws into
# the root window of an Xvfb screen of the size measured (800x600, then
# 1920x1080), as an XScreenSaver hack does, with software rendering.
#
#   bench/garden_cost.sh [BUILD_DIR] [SIZE ...]
#
# Two measures at each size:
#
# CPU per frame, unpaced, on one rendering thread (LP_NUM_THREADS=1).
# Lumeria's clock steps a fixed 1/30 s a frame, as when it runs paced at its
# default rate, so every run draws the same frames. CPU per frame is taken
# between two points of a run, so start-up and loading are left out: for
# Lumeria the difference of a long and a short run (user + system CPU over
# the difference in frames), for atlantis two readings of its CPU and of its
# swap count (counted by swap_count.c, preloaded) ten seconds apart. The
# three take turns; the best of each is kept (the least disturbed by the
# other work of a shared machine): for Lumeria the fastest short run and the
# fastest long run, each on its own (the best of the differences would
# favour a slow short run). The layer keeps no static backdrop: it stands
# for drawing one full-window layer every frame.
#
# Cores used when each program runs at its own defaults: its own frame pacing
# (Lumeria 30 frames a second, atlantis its default delay) and its own choice
# of rendering threads, each with its frames per second. Lumeria's CPU per
# second between the end of start-up and its last frame, from a long and a
# short run; atlantis' over ten seconds from three seconds after its first
# frame. The two take turns, three times; the ratio is that of the medians.
#
# Peak resident memory is each program's own (the garden's from its unpaced
# runs, with the static backdrop kept, as by default).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build}
shift || true
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(800x600 1920x1080)
. scripts/deps.sh

BIN=$ROOT/$BUILD/bin
ATLANTIS=/usr/libexec/xscreensaver/atlantis
for need in "$BIN/lumeria" "$BIN/lumeria_content" "$BIN/pack0.pak" "$BIN/hollin-catalogue" "$ATLANTIS"; do
  [ -e "$need" ] || { echo "missing: $need (build first; atlantis comes with xscreensaver-gl-extra)" >&2; exit 1; }
done
WORK=$(mktemp -d)
XVFB=
BG=
cleanup() {
  [ -n "$BG" ] && kill "$BG" 2>/dev/null || true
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

export SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GSETTINGS_BACKEND=memory
TICK=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
swaps() { if [ -s "$WORK/swaps" ]; then tr -d ' \n' <"$WORK/swaps"; else echo 0; fi; }

# lumeria FOLDER FRAMES: "CPU_SECONDS PEAK_KIB" of one unpaced run on one
# thread. The layer is drawn every frame: it measures drawing, so it keeps no
# static backdrop.
lumeria() {
  local keep=1
  [ "$1" = "$WORK/layer" ] && keep=0
  LP_NUM_THREADS=1 XDG_DATA_HOME=$1/xdg /usr/bin/time -f '%U %S %M' -o "$WORK/time" \
    "$1/lumeria" -root +t_max_fps 0 +t_max_frames "$2" +s_random_seed 7 +t_fixed_frame_time 0.0333 \
    +r_static_backdrop $keep >/dev/null 2>&1
  awk '{print $1 + $2, $3}' "$WORK/time"
}

# smaller A B: the smaller of two numbers (A when B is empty).
smaller() { awk -v a="$1" -v b="$2" 'BEGIN{print (b == "" || a + 0 < b + 0) ? a : b}'; }

# atlantis_per_frame: "MS_PER_FRAME PEAK_KIB FRAMES_PER_SECOND", unpaced on one thread.
atlantis_per_frame() {
  rm -f "$WORK/swaps"
  LP_NUM_THREADS=1 SWAP_COUNT_FILE=$WORK/swaps LD_PRELOAD=$WORK/swap_count.so "$ATLANTIS" -root -delay 0 \
    >/dev/null 2>&1 &
  BG=$!
  for _ in $(seq 300); do [ -s "$WORK/swaps" ] && break; sleep 0.1; done
  sleep 3
  local t0 s0 t1 s1 peak
  t0=$(ticks $BG); s0=$(swaps)
  sleep 10
  t1=$(ticks $BG); s1=$(swaps)
  peak=$(awk '/VmHWM/{print $2}' "/proc/$BG/status")
  kill "$BG"; wait "$BG" 2>/dev/null || true
  BG=
  awk -v a="$t0" -v b="$t1" -v m="$s0" -v n="$s1" -v t="$TICK" -v p="$peak" \
    'BEGIN{printf "%.3f %d %.1f\n", 1000 * (b - a) / t / (n - m), p, (n - m) / 10}'
}

# unpaced SHORT LONG: "GARDEN_MS GARDEN_PEAK LAYER_MS LAYER_PEAK ATLANTIS_MS
# ATLANTIS_PEAK ATLANTIS_FPS", each the best of its turns: the three take
# turns (garden, layer, atlantis, five times over for the first two and three
# for atlantis), so that a slow spell of this shared machine weighs on all
# alike; the best is the least disturbed.
unpaced() {
  local gs= gl= gp=0 ls= ll= lp=0 a= ap=0 af=0 cpu p ms fps g l
  for round in 1 2 3 4 5; do
    read -r cpu _ < <(lumeria "$WORK/garden" "$1"); gs=$(smaller "$cpu" "$gs")
    read -r cpu p < <(lumeria "$WORK/garden" "$2"); gl=$(smaller "$cpu" "$gl")
    [ "$p" -gt "$gp" ] && gp=$p
    read -r cpu _ < <(lumeria "$WORK/layer" "$1"); ls=$(smaller "$cpu" "$ls")
    read -r cpu p < <(lumeria "$WORK/layer" "$2"); ll=$(smaller "$cpu" "$ll")
    [ "$p" -gt "$lp" ] && lp=$p
    [ "$round" -gt 3 ] && continue
    read -r ms p fps < <(atlantis_per_frame)
    if [ -z "$a" ] || awk -v x="$ms" -v y="$a" 'BEGIN{exit !(x < y)}'; then a=$ms; af=$fps; fi
    [ "$p" -gt "$ap" ] && ap=$p
  done
  g=$(awk -v a="$gs" -v b="$gl" -v n=$(($2 - $1)) 'BEGIN{printf "%.3f", 1000 * (b - a) / n}')
  l=$(awk -v a="$ls" -v b="$ll" -v n=$(($2 - $1)) 'BEGIN{printf "%.3f", 1000 * (b - a) / n}')
  echo "$g $gp $l $lp $a $ap $af"
}

# cores COMMAND...: "CORES FRAMES_PER_SECOND" of the command at its own
# defaults, over ten seconds once started (three seconds after its first frame).
cores() {
  rm -f "$WORK/swaps"
  SWAP_COUNT_FILE=$WORK/swaps LD_PRELOAD=$WORK/swap_count.so "$@" >/dev/null 2>&1 &
  BG=$!
  # Started once its first frame is on the screen, and three seconds more.
  for _ in $(seq 300); do [ -s "$WORK/swaps" ] && break; sleep 0.1; done
  sleep 3
  local t0 t1 s0 s1
  t0=$(ticks $BG); s0=$(swaps)
  sleep 10
  t1=$(ticks $BG); s1=$(swaps)
  kill "$BG"; wait "$BG" 2>/dev/null || true
  BG=
  awk -v a="$t0" -v b="$t1" -v t="$TICK" -v m="$s0" -v n="$s1" 'BEGIN{printf "%.3f %.1f\n", (b - a) / t / 10, (n - m) / 10}'
}

# garden_paced: "CORES FRAMES_PER_SECOND" of the garden at its own defaults
# once started: the difference of a long and a short run (CPU over the time
# from the end of start-up to the last frame, as its statistics line gives
# it), since its frames are counted by the program itself.
garden_paced() {
  local cpu=() wall=() n
  for n in 90 450; do
    XDG_DATA_HOME=$WORK/garden/xdg /usr/bin/time -f '%U %S' -o "$WORK/time" \
      "$WORK/garden/lumeria" -root +s_random_seed 7 +t_max_frames $n >"$WORK/out" 2>/dev/null
    cpu+=("$(awk '{print $1 + $2}' "$WORK/time")")
    wall+=("$(sed -n 's/.* wall \([0-9.]*\) s.*/\1/p' "$WORK/out" | tail -n 1)")
  done
  awk -v c0="${cpu[0]}" -v c1="${cpu[1]}" -v w0="${wall[0]}" -v w1="${wall[1]}" \
    'BEGIN{printf "%.3f %.1f\n", (c1 - c0) / (w1 - w0), 360 / (w1 - w0)}'
}

median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

echo "Processor: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for size in "${SIZES[@]}"; do
  read -r DISPLAY XVFB < <(lumeria_start_xvfb "$size")
  export DISPLAY
  pixels=$(awk -v s="$size" 'BEGIN{split(s, d, "x"); print d[1] * d[2]}')
  # As many frames as take a few seconds of CPU at this size: the start-up,
  # which the difference takes away, varies by a tenth of a second or more.
  short=100
  long=$((short + 1200 * 480000 / pixels))
  echo "Frame cost at $size (root window of an Xvfb screen of that size), llvmpipe"
  echo "  unpaced, LP_NUM_THREADS=1: CPU per frame, best of the turns, the three programs taking turns"
  read -r garden gpeak layer lpeak atlantis apeak afps < <(unpaced "$short" "$long")
  awk -v g="$garden" -v l="$layer" -v a="$atlantis" -v gp="$gpeak" -v lp="$lpeak" -v ap="$apeak" -v af="$afps" 'BEGIN{
    printf "    garden                   %7.2f ms/frame   peak resident %4d MiB\n", g, gp / 1024
    printf "    one full-window layer    %7.2f ms/frame   peak resident %4d MiB\n", l, lp / 1024
    printf "    atlantis                 %7.2f ms/frame   peak resident %4d MiB  (%.0f frames/s)\n", a, ap / 1024, af
    printf "    garden / layer     %.2f (at most 0.8 wanted: %s)\n", g / l, g / l <= 0.8 ? "met" : "NOT met"
    printf "    garden / atlantis  %.2f (below 0.8 wanted: %s)\n", g / a, g / a < 0.8 ? "met" : "NOT met"
  }'
  echo "  paced at each program's defaults, its own thread choice: cores used, three turns each"
  gc=() ac=() gf=() af=()
  for _ in 1 2 3; do
    read -r c f < <(garden_paced)
    gc+=("$c"); gf+=("$f")
    read -r c f < <(cores "$ATLANTIS" -root)
    ac+=("$c"); af+=("$f")
  done
  gm=$(median3 "${gc[@]}")
  am=$(median3 "${ac[@]}")
  want=0.6
  [ "$pixels" -gt 1000000 ] && want=0.75
  awk -v g="$gm" -v a="$am" -v gs="${gc[*]}" -v as="${ac[*]}" -v gf="${gf[*]}" -v af="${af[*]}" -v w="$want" 'BEGIN{
    printf "    garden    %.2f cores (runs: %s; frames/s: %s)\n", g, gs, gf
    printf "    atlantis  %.2f cores (runs: %s; frames/s: %s)\n", a, as, af
    printf "    garden / atlantis  %.2f (at most %s wanted: %s)\n", g / a, w, g / a <= w ? "met" : "NOT met"
  }'
  kill "$XVFB" 2>/dev/null || true
  XVFB=
done
