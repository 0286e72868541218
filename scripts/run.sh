#!/usr/bin/env bash
# Installs what Lumeria needs, builds it, registers it in a Hollin catalogue
# kept under build/run, and shows it running. With a display it runs as the
# screensaver (press a key or a mouse button to end it); without one it runs
# under Xvfb for 300 frames (unless the arguments set +t_max_frames) and saves
# a screenshot. Arguments replace the default "/s".
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
. scripts/deps.sh
lumeria_refuse_sudo run.sh

display_works() { [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null && xdpyinfo >/dev/null 2>&1; }
if [ -n "${DISPLAY:-}" ]; then
  lumeria_install_deps "${LUMERIA_BUILD_PACKAGES[@]}"
  display_works || lumeria_install_deps "${LUMERIA_HEADLESS_PACKAGES[@]}"
else
  lumeria_install_deps "${LUMERIA_BUILD_PACKAGES[@]}" "${LUMERIA_HEADLESS_PACKAGES[@]}"
fi

lumeria_configure build
lumeria_build_programs build

RUN=$ROOT/build/run
GARDEN=$RUN/garden
export XDG_DATA_HOME=$RUN/xdg
mkdir -p "$GARDEN" "$XDG_DATA_HOME"
cp build/bin/lumeria "$GARDEN/lumeria"
# The garden's data, once there is any, is packed beside the program.
cp build/bin/pack*.pak "$GARDEN/" 2>/dev/null || true
build/bin/hollin-catalogue add-product 0 1 100 Lumeria "$GARDEN" >/dev/null
build/bin/hollin-catalogue install-tools "$ROOT/build/bin" >/dev/null
# The settings dialogs' help pages.
mkdir -p "$XDG_DATA_HOME/Hollin/Help"
cp data/help/ss_help.html data/help/aw_help.html "$XDG_DATA_HOME/Hollin/Help/"

ARGS=("$@")
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-}
if display_works; then
  [ ${#ARGS[@]} -gt 0 ] || ARGS=(/s)
  echo "Running Lumeria (${ARGS[*]}) on $DISPLAY; press a key or a mouse button to end it."
  status=0
  "$GARDEN/lumeria" "${ARGS[@]}" || status=$?
  echo "Lumeria ended (exit code $status). Log: $GARDEN/Lumeria.html"
  exit $status
fi

# No display: a virtual one, a windowed run of a few seconds and a screenshot.
# Nobody can see it or end it with a key, so it stops by itself.
[ ${#ARGS[@]} -gt 0 ] || ARGS=(/s +v_fullscreen 0)
[[ " ${ARGS[*]} " == *" +t_max_frames "* ]] || ARGS+=(+t_max_frames 300)
export SDL_AUDIODRIVER=dummy
read -r DISPLAY XVFB < <(lumeria_start_xvfb); export DISPLAY
trap 'kill $XVFB 2>/dev/null || true' EXIT
xsetroot -solid '#3a4a5a' 2>/dev/null || true   # a desktop colour, so the window stands out
echo "No display found: running Lumeria (${ARGS[*]}) under Xvfb on $DISPLAY (Ctrl+C ends it sooner)."
rm -f "$GARDEN/Lumeria.html"
"$GARDEN/lumeria" "${ARGS[@]}" &
PID=$!
# The log says when the first frame is on the screen.
for _ in $(seq 600); do
  grep -q "First frame drawn" "$GARDEN/Lumeria.html" 2>/dev/null && break
  kill -0 $PID 2>/dev/null || break
  sleep 0.1
done
SHOT=$RUN/screenshot.png
if kill -0 $PID 2>/dev/null && grep -q "First frame drawn" "$GARDEN/Lumeria.html" 2>/dev/null; then
  /usr/bin/import -display "$DISPLAY" -window root "$SHOT" 2>/dev/null && echo "Screenshot: $SHOT"
fi
# Ctrl+C reaches Lumeria from the terminal and it ends cleanly: the script waits
# for it (and keeps the virtual display until then); a TERM is passed on.
trap ':' INT
trap 'kill -TERM $PID 2>/dev/null || true' TERM
status=0
wait $PID || status=$?
while kill -0 $PID 2>/dev/null; do status=0; wait $PID || status=$?; done
echo "Lumeria ended (exit code $status). Log: $GARDEN/Lumeria.html"
exit $status
