#!/usr/bin/env bash
# The wallpaper's CPU when nobody can see it: the real program as "/w" over
# the root window of an Xvfb (software rendering, 1280x1024, paced at its
# default 30 frames per second), measured first uncovered and then under a
# window that covers the whole screen, each for SECONDS (default 10).
#
#   bench/wallpaper_rest.sh [BUILD_DIR] [SECONDS] [+name value ...]
#
# Configuration lines after the seconds go to the program (for example
# "+g_mute 1": without them the soundtrack plays, covered or not).
# Reports the program's CPU (user + system, in cores) in both states, their
# ratio, and how long the garden took to draw again once the cover went.
# Covered, the wallpaper must stay under 0.02 of a core.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build}
SECONDS_EACH=${2:-10}
LUMERIA_ARGS=("${@:3}")
. scripts/deps.sh

BIN=$ROOT/$BUILD/bin
[ -x "$BIN/lumeria" ] || { echo "build first: $BIN/lumeria is missing" >&2; exit 1; }
WORK=$(mktemp -d)
XVFB= PROGRAM= COVER=
cleanup() {
  for pid in $COVER $PROGRAM $XVFB; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

GARDEN=$WORK/garden
export XDG_DATA_HOME=$WORK/xdg
lumeria_bench_garden "$BIN" "$GARDEN" >/dev/null

export SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GSETTINGS_BACKEND=memory
read -r DISPLAY XVFB < <(lumeria_start_xvfb)
export DISPLAY
TICK=$(getconf CLK_TCK)
LOG=$GARDEN/Lumeria.html

# wait_log TEXT: until the log holds TEXT (30 s at most).
wait_log() {
  for _ in $(seq 300); do
    grep -q "$1" "$LOG" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the log never said: $1" >&2
  exit 1
}
ticks() { awk '{print $14 + $15}' "/proc/$PROGRAM/stat"; }
# cores TICKS_BEFORE TICKS_AFTER SECONDS
cores() { awk -v a="$1" -v b="$2" -v s="$3" -v t="$TICK" 'BEGIN{printf "%.4f", (b - a) / t / s}'; }

"$GARDEN/lumeria" /w "${LUMERIA_ARGS[@]}" >/dev/null 2>&1 & PROGRAM=$!
wait_log "First frame drawn"
sleep 2   # past start-up
t0=$(ticks); sleep "$SECONDS_EACH"; t1=$(ticks)
UNCOVERED=$(cores "$t0" "$t1" "$SECONDS_EACH")

xmessage -geometry 1280x1024+0+0 "covering the wallpaper" >/dev/null 2>&1 & COVER=$!
wait_log "Window covered"
sleep 1
t0=$(ticks); sleep "$SECONDS_EACH"; t1=$(ticks)
COVERED=$(cores "$t0" "$t1" "$SECONDS_EACH")

start=$(date +%s.%N)
kill "$COVER"; COVER=
wait_log "Window shows again"
RESUME=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN{printf "%.2f", b - a}')

echo "Wallpaper at rest: /w over the root window, 1280x1024 Xvfb, software rendering, ${SECONDS_EACH} s each"
echo "uncovered: $UNCOVERED cores"
echo "covered:   $COVERED cores (must be under 0.02)"
awk -v u="$UNCOVERED" -v c="$COVERED" 'BEGIN{ if (c > 0) printf "uncovered / covered: %.0f\n", u / c; else print "uncovered / covered: covered used no measurable CPU" }'
echo "noticed the cover had gone after ${RESUME} s (includes the log poll)"
awk -v c="$COVERED" 'BEGIN{ exit !(c < 0.02) }' || { echo "covered CPU is not under 0.02 of a core" >&2; exit 1; }
