#!/usr/bin/env bash
# The surroundings of the Windows test programs under Wine, shared by a whole
# ctest run: a 64-bit Wine prefix inside the build folder (made once, about
# 30 s), one wineserver kept alive for the run (each program then starts in a
# fraction of a second instead of about 4 s) and a virtual display of its own
# with software OpenGL.
#
#   wine_session.sh start STATE   makes the prefix when needed, starts Xvfb and the server
#   wine_session.sh stop STATE    ends the server and Xvfb
#   wine_session.sh run STATE PROGRAM ARGS...  runs a program in the session
#                                 (started first when it is not running)
#
# STATE is a folder of the build: STATE/prefix is the Wine prefix,
# STATE/session holds the display and Xvfb's process id.
set -uo pipefail
action=$1 state=$2
shift 2
mkdir -p "$state"
state=$(cd "$state" && pwd)
export WINEPREFIX="$state/prefix" WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No menu entries or file associations of the prefix in the user's desktop.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d}"
export LIBGL_ALWAYS_SOFTWARE=1

session_display() { [ -f "$state/session" ] && sed -n 1p "$state/session"; }
session_xvfb() { [ -f "$state/session" ] && sed -n 2p "$state/session"; }

alive() {
  local pid
  pid=$(session_xvfb) || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

start() {
  alive && return 0
  local fifo num pid
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset +extension GLX 3>"$fifo" >/dev/null 2>&1 &
  pid=$!
  read -r -t 20 num <"$fifo"
  rm -f "$fifo"
  [ -n "$num" ] || { echo "wine_session: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$num"
  printf '%s\n%s\n' "$DISPLAY" "$pid" >"$state/session"
  [ -f "$WINEPREFIX/system.reg" ] || echo "wine_session: making the Wine prefix $WINEPREFIX (once)"
  # One server for the whole run, in a session of its own so that ctest's
  # end of a test does not take it down.
  setsid wineserver -p >/dev/null 2>&1 </dev/null &
  # The prefix's services start here, away from the output of any test.
  setsid wine wineboot --init >/dev/null 2>&1 </dev/null || { echo "wine_session: wineboot failed" >&2; return 1; }
  return 0
}

stop() {
  local pid
  pid=$(session_xvfb)
  wineserver -k >/dev/null 2>&1
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -f "$state/session"
  return 0
}

case "$action" in
  start) start ;;
  stop) stop ;;
  run)
    start || exit 1
    DISPLAY=$(session_display)
    export DISPLAY
    exec wine "$@"
    ;;
  *) echo "usage: wine_session.sh start|stop|run STATE [PROGRAM ARGS...]" >&2; exit 2 ;;
esac
