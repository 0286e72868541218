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
# The figures are meant to hold on any machine and at any load: the programs
# do equal work, every one is measured the same way, and the machine's load
# is printed beside them.
#
# One measure for every program: started in the background with
# bench/swap_count.c preloaded (which counts its buffer swaps and stamps the
# last one), it runs until its first frame is shown and three seconds more;
# then its CPU (user + system), the X server's CPU and its swaps are read
# twice, eight seconds apart. Frames per second come from the swaps and their
# stamps, CPU per frame is CPU per second over frames per second, and the X
# server's share is what it spent meanwhile (the server draws nothing else).
# Start-up and loading are left out, and so is the way a program counts its
# own frames.
#
# Two passes at each size, the programs taking turns, three times
# (LUMERIA_BENCH_TURNS): each figure is the median of the turns, with the
# lowest and the highest in brackets, and each ratio the median of the turns'
# ratios (each turn's programs side by side), with their spread.
#
# Unpaced, one rendering thread each (LP_NUM_THREADS=1): CPU per frame, for
# the garden (its clock stepping a fixed 1/30 s a frame, as when it runs at
# its default rate, so a frame shows the same scene however fast it comes;
# its static backdrop kept, as a user may set it), the layer (drawn whole
# every frame: no static backdrop), and atlantis with -delay 0.
#
# Paced at one frame rate for all, each with its own choice of rendering
# threads: 20 frames a second up to a megapixel, 6 above it (LUMERIA_BENCH_FPS
# sets one rate for every size), rates that atlantis, whose frames at
# 1920x1080 cost the X server 50 to 90 ms, delivers unless the machine is
# overloaded. The garden keeps the rate by its own cap (t_max_fps), atlantis
# runs with -delay 0 and the preloaded library holds each swap until the next
# frame is due on the same kind of schedule. Given: cores used, the frame
# rate each reached (a turn more than 3% short of the rate is flagged
# "short"), and CPU per delivered frame, which compares equal work even in a
# turn where a program fell short; the target is judged on that one.
#
# Driver settings: Lumeria runs Mesa's software renderer with LP_PERF=no_linear
# unless LP_PERF is set; atlantis is measured both as it runs (LP_PERF unset)
# and with the same setting, and both ratios are given.
#
# The X server: atlantis draws through EGL without shared memory, so its
# frames cost Xvfb far more than Lumeria's (GLX, shared memory). Each
# program's server CPU is given beside its own, with a ratio of program and
# server together.
#
# Peak resident memory is each program's own, the largest of its turns.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build}
shift || true
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(800x600 1920x1080)
TURNS=${LUMERIA_BENCH_TURNS:-3}
SETTLE=3
WINDOW=8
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
unset LP_NUM_THREADS LP_PERF
TICK=$(getconf CLK_TCK)
# CPU ticks (user + system) of a process; 0 once it has gone.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# The swap count and the last swap's stamp (nanoseconds), "0 0" before the first.
stamp() { if [ -s "$WORK/swaps" ]; then awk '{print $1, $2}' "$WORK/swaps"; else echo "0 0"; fi; }
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

# measure [VAR=VALUE ...] COMMAND...: "CORES SERVER_CORES FRAMES_PER_SECOND
# PEAK_KIB" of the command once started, over WINDOW seconds.
measure() {
  rm -f "$WORK/swaps"
  env SWAP_COUNT_FILE="$WORK/swaps" LD_PRELOAD="$WORK/swap_count.so" "$@" >/dev/null 2>&1 &
  BG=$!
  for _ in $(seq 600); do [ -s "$WORK/swaps" ] && break; sleep 0.1; done
  sleep "$SETTLE"
  local t0 x0 n0 s0 c0 t1 x1 n1 s1 c1 peak
  c0=$(date +%s%N); t0=$(ticks $BG); x0=$(ticks "$XVFB"); read -r n0 s0 < <(stamp)
  sleep "$WINDOW"
  c1=$(date +%s%N); t1=$(ticks $BG); x1=$(ticks "$XVFB"); read -r n1 s1 < <(stamp)
  peak=$(awk '/VmHWM/{print $2}' "/proc/$BG/status" 2>/dev/null || echo 0)
  kill "$BG"; wait "$BG" 2>/dev/null || true
  BG=
  awk -v t="$((t1 - t0))" -v x="$((x1 - x0))" -v c="$((c1 - c0))" -v n="$((n1 - n0))" -v s="$((s1 - s0))" \
    -v hz="$TICK" -v p="$peak" 'BEGIN{
      printf "%.4f %.4f %.3f %d\n", t / hz / (c / 1e9), x / hz / (c / 1e9), (s > 0 ? n / (s / 1e9) : 0), p }'
}

# The two installations, drawing on the root window.
GARDEN=(XDG_DATA_HOME="$WORK/garden/xdg" "$WORK/garden/lumeria" -root +s_random_seed 7)
LAYER=(XDG_DATA_HOME="$WORK/layer/xdg" "$WORK/layer/lumeria" -root +s_random_seed 7)

# record PASS NAME TURN [VAR=VALUE ...] COMMAND...: one measure, kept in the results.
record() {
  local pass=$1 name=$2 turn=$3
  shift 3
  local result
  result=$(measure "$@")
  echo "$pass $name $turn $result" >>"$RESULTS"
}

echo "Processor: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) cores; load average $(loadavg)"
for size in "${SIZES[@]}"; do
  read -r DISPLAY XVFB < <(lumeria_start_xvfb "$size")
  export DISPLAY
  pixels=$(awk -v s="$size" 'BEGIN{split(s, d, "x"); print d[1] * d[2]}')
  RATE=${LUMERIA_BENCH_FPS:-20}
  [ -z "${LUMERIA_BENCH_FPS:-}" ] && [ "$pixels" -gt 1000000 ] && RATE=6
  RESULTS=$WORK/results-$size
  : >"$RESULTS"
  echo "Frame cost at $size (root window of an Xvfb screen of that size), llvmpipe; load average $(loadavg) before"
  for turn in $(seq "$TURNS"); do
    record unpaced garden "$turn" LP_NUM_THREADS=1 "${GARDEN[@]}" +t_max_fps 0 +t_fixed_frame_time 0.0333 +r_static_backdrop 1
    record unpaced layer "$turn" LP_NUM_THREADS=1 "${LAYER[@]}" +t_max_fps 0 +t_fixed_frame_time 0.0333 +r_static_backdrop 0
    record unpaced atlantis "$turn" LP_NUM_THREADS=1 "$ATLANTIS" -root -delay 0
    record unpaced atlantis_nl "$turn" LP_NUM_THREADS=1 LP_PERF=no_linear "$ATLANTIS" -root -delay 0
    record paced garden "$turn" "${GARDEN[@]}" +t_max_fps "$RATE"
    record paced atlantis "$turn" SWAP_PACE_FPS="$RATE" "$ATLANTIS" -root -delay 0
    record paced atlantis_nl "$turn" SWAP_PACE_FPS="$RATE" LP_PERF=no_linear "$ATLANTIS" -root -delay 0
  done
  want=0.6
  [ "$pixels" -gt 1000000 ] && want=0.75
  awk -v turns="$TURNS" -v rate="$RATE" -v want="$want" -v window="$WINDOW" '
    function sortv(a, n,   i, j, t) { for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
    # "MEDIAN (LOW-HIGH)" of the turns of v[key, 1..turns]; MED gets the median.
    function summary(v, key, fmt,   a, i, n) {
      n = 0
      for (i = 1; i <= turns; ++i) if ((key, i) in v) a[++n] = v[key, i]
      if (n == 0) { MED = 0; return "-" }
      sortv(a, n)
      MED = (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
      return sprintf(fmt " (" fmt "-" fmt ")", MED, a[1], a[n])
    }
    # The turns ratio of two figures, as a summary; RATIO gets the median.
    function ratio(num, den, key1, key2,   r, i, out) {
      for (i = 1; i <= turns; ++i) if ((key1, i) in num && (key2, i) in den && den[key2, i] > 0) r["x", i] = num[key1, i] / den[key2, i]
      out = summary(r, "x", "%.2f")
      RATIO = MED
      return out
    }
    {
      k = $1 SUBSEP $2
      cores[k, $3] = $4; server[k, $3] = $5; fps[k, $3] = $6; peak[k] = ($7 > peak[k]) ? $7 : peak[k]
      ms[k, $3] = $6 > 0 ? 1000 * $4 / $6 : 0
      sms[k, $3] = $6 > 0 ? 1000 * $5 / $6 : 0
      both[k, $3] = ms[k, $3] + sms[k, $3]
      bothc[k, $3] = $4 + $5
      flags[k] = flags[k] sprintf("%s%.1f%s", flags[k] == "" ? "" : " ", $6, ($1 == "paced" && $6 < 0.97 * rate) ? " short" : "")
    }
    END {
      split("garden layer atlantis atlantis_nl", order, " ")
      label["garden"] = "garden"; label["layer"] = "one full-window layer"
      label["atlantis"] = "atlantis"; label["atlantis_nl"] = "atlantis, LP_PERF=no_linear"
      printf "  unpaced, LP_NUM_THREADS=1: CPU per frame over %d s once started, median of %d turns (lowest-highest)\n", window, turns
      for (i = 1; i <= 4; ++i) {
        p = order[i]; k = "unpaced" SUBSEP p
        printf "    %-28s program %s ms/frame, X server %s ms/frame, peak resident %d MiB; frames/s: %s\n",
          label[p], summary(ms, k, "%.2f"), summary(sms, k, "%.2f"), peak[k] / 1024, flags[k]
      }
      g = "unpaced" SUBSEP "garden"
      out = ratio(ms, ms, g, "unpaced" SUBSEP "layer")
      printf "    garden / layer                         %s (at most 0.8 wanted: %s)\n", out, RATIO <= 0.8 ? "met" : "NOT met"
      out = ratio(ms, ms, g, "unpaced" SUBSEP "atlantis")
      printf "    garden / atlantis                      %s (below 0.8 wanted: %s)", out, RATIO < 0.8 ? "met" : "NOT met"
      printf "; with the X server %s\n", ratio(both, both, g, "unpaced" SUBSEP "atlantis")
      out = ratio(ms, ms, g, "unpaced" SUBSEP "atlantis_nl")
      printf "    garden / atlantis, both no_linear      %s (below 0.8 wanted: %s)", out, RATIO < 0.8 ? "met" : "NOT met"
      printf "; with the X server %s\n", ratio(both, both, g, "unpaced" SUBSEP "atlantis_nl")

      printf "  paced at %d frames/s (the garden by t_max_fps, atlantis by the preloaded pacer), own rendering threads: median of %d turns\n", rate, turns
      for (i = 1; i <= 4; ++i) {
        p = order[i]; k = "paced" SUBSEP p
        if (p == "layer") continue
        printf "    %-28s %s cores, X server %s cores; %s ms CPU per frame; frames/s: %s\n",
          label[p], summary(cores, k, "%.3f"), summary(server, k, "%.3f"), summary(ms, k, "%.2f"), flags[k]
      }
      g = "paced" SUBSEP "garden"
      split("atlantis atlantis_nl", yard, " ")
      for (i = 1; i <= 2; ++i) {
        a = "paced" SUBSEP yard[i]
        name = i == 1 ? "garden / atlantis" : "garden / atlantis, both no_linear"
        printf "    %-38s cores %s", name, ratio(cores, cores, g, a)
        out = ratio(ms, ms, g, a)
        printf "; per delivered frame %s (at most %s wanted: %s)", out, want, RATIO <= want ? "met" : "NOT met"
        printf "; with the X server %s\n", ratio(both, both, g, a)
      }
    }' "$RESULTS"
  echo "  load average $(loadavg) after"
  kill "$XVFB" 2>/dev/null || true
  XVFB=
done
