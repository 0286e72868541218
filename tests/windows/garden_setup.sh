# Sourced by the Windows end-to-end tests and the frame-cost comparison: both
# installations of the garden side by side, under Wine and on Linux, on a
# virtual display of their own.
#
# Needs LINUX_BIN, WINDOWS_BIN and WORK (absolute). Sets DISPLAY (with OpenGL),
# NO_GL_DISPLAY (without), WINEPREFIX, WIN_GARDEN, LIN_GARDEN, WIN_FOLDER (the
# Windows name of WIN_GARDEN), SYSTEM (Wine's system folder) and HELPER, and
# ends the wineserver and the displays when the script exits.

# A display of our own (and one without OpenGL for the fatal error), a prefix
# in the build kept between runs, and one wineserver for the whole run.
start_xvfb() {   # start_xvfb VARIABLE [XVFB OPTIONS...]: the display number and the server's pid
  local fifo var=$1
  shift
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset "$@" 3>"$fifo" >/dev/null 2>&1 </dev/null &
  local pid=$! number
  read -r -t 20 number <"$fifo"
  rm -f "$fifo"
  printf -v "$var" '%s %s' ":$number" "$pid"
}
start_xvfb GL_DISPLAY +extension GLX
read -r DISPLAY XVFB <<<"$GL_DISPLAY"
start_xvfb PLAIN_DISPLAY -extension GLX
read -r NO_GL_DISPLAY XVFB_NO_GL <<<"$PLAIN_DISPLAY"
export DISPLAY
export WINEPREFIX=$WORK/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The same software renderer's choices on both sides (the Linux program makes
# them itself; under Wine the driver reads the Unix environment).
export LP_PERF=no_linear LP_NUM_THREADS=1 SDL_AUDIODRIVER=dummy
[ -d "$WINEPREFIX/drive_c/windows/system32" ] || wineboot -i >/dev/null 2>&1
setsid wineserver -p >/dev/null 2>&1 </dev/null &
cleanup() {
  wineserver -k >/dev/null 2>&1
  kill "$XVFB" "$XVFB_NO_GL" 2>/dev/null
}
trap cleanup EXIT

# Both installations: the program and the pack in a folder, the product's
# record in the catalogue of each system (Wine's system folder, and
# $XDG_DATA_HOME on Linux).
WIN_GARDEN=$WORK/garden
LIN_GARDEN=$WORK/linux/garden
export XDG_DATA_HOME=$WORK/linux/xdg
SYSTEM=$WINEPREFIX/drive_c/windows/system32
rm -rf "$WIN_GARDEN" "$LIN_GARDEN"
mkdir -p "$WIN_GARDEN" "$LIN_GARDEN" "$XDG_DATA_HOME"
cp "$WINDOWS_BIN/Lumeria.scr" "$LINUX_BIN/pack0.pak" "$WIN_GARDEN/"
cp "$LINUX_BIN/lumeria" "$LINUX_BIN/pack0.pak" "$LIN_GARDEN/"
WIN_FOLDER="Z:${WIN_GARDEN//\//\\}"
"$LINUX_BIN/hollin-catalogue" --system "$SYSTEM" add-product 0 1 100 Lumeria "$WIN_FOLDER" >/dev/null
"$LINUX_BIN/hollin-catalogue" add-product 0 1 100 Lumeria "$LIN_GARDEN" >/dev/null
HELPER="$WINDOWS_BIN/window_helper.exe"

