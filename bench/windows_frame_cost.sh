#!/bin/bash
# What a frame of the garden costs under Wine against the Linux program, in
# one run on the same virtual display and software renderer: both draw the
# same frames (fixed seed and frame time, no frame cap) windowed at 800x600,
# one after the other, ROUNDS times, and each reports its own frame times at
# exit. Prints the medians and their ratio.
#
# usage: windows_frame_cost.sh LINUX_BIN WINDOWS_BIN WORK [FRAMES] [ROUNDS]
set -u
LINUX_BIN=$(realpath "$1")
WINDOWS_BIN=$(realpath "$2")
mkdir -p "$3"
WORK=$(realpath "$3")
FRAMES=${4:-300}
ROUNDS=${5:-3}
. "$(dirname "$0")/../tests/windows/garden_setup.sh"

ARGS=(/s +v_fullscreen 0 +v_resolutin 800x600 +t_max_frames "$FRAMES" +t_max_fps 0 +t_fixed_frame_time 0.02
      +s_random_seed 7 +g_mute 1)
# "frames N wall W s frame ms mean M median D ..." is the programs' last line.
median_of() { tr -d '\r' | sed -n 's/.*frame ms mean [0-9.]* median \([0-9.]*\).*/\1/p' | tail -1; }
windows=() linux=()
for ((round = 1; round <= ROUNDS; round++)); do
  w=$(cd "$WIN_GARDEN" && timeout 300 wine Lumeria.scr "${ARGS[@]}" </dev/null 2>/dev/null | median_of)
  l=$(cd "$LIN_GARDEN" && timeout 300 ./lumeria "${ARGS[@]}" </dev/null 2>/dev/null | median_of)
  echo "round $round: median frame Lumeria.scr under Wine ${w:-?} ms, lumeria ${l:-?} ms"
  windows+=("$w") linux+=("$l")
done
middle() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
w=$(middle "${windows[@]}")
l=$(middle "${linux[@]}")
echo "median of the rounds: Lumeria.scr under Wine $w ms, lumeria $l ms per frame"
awk -v w="$w" -v l="$l" 'BEGIN { if (l > 0) printf "ratio (Wine / Linux): %.2f\n", w / l }'
