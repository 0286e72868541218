#!/usr/bin/env bash
# Installs what Lumeria needs, builds it, registers it in a Hollin catalogue
# kept under build/run, and shows it running. With a display it runs as the
# screensaver (press a key or a mouse button to end it); without one it runs
# under Xvfb for 300 frames (unless the arguments set +t_max_frames) and saves
# a screenshot. Arguments replace the default "/s"; arguments without a mode
# (only "+name value" lines) get it added. --help and --version just run.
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
KIND=$(lumeria_run_kind "${ARGS[@]}")
# A text and no garden: no display, log or screenshot to see to.
[ "$KIND" = info ] && exec "$GARDEN/lumeria" "${ARGS[@]}"

# The run's log: the newest of the folder's logs once the run has started
# (the wallpaper's has its own name, and a log that another running Lumeria
# holds gives way to a numbered one).
STAMP=$RUN/started
run_log() { find "$GARDEN" -maxdepth 1 -name 'Lumeria*.html' -newer "$STAMP" 2>/dev/null | head -n 1; }

if display_works; then
  [ "$KIND" != none ] || ARGS=(/s "${ARGS[@]}")
  echo "Running Lumeria (${ARGS[*]}) on $DISPLAY; press a key or a mouse button to end it."
  status=0
  touch "$STAMP"
  "$GARDEN/lumeria" "${ARGS[@]}" || status=$?
  echo "Lumeria ended (exit code $status). Log: $(run_log || true)"
  exit $status
fi

# No display: a virtual one, a windowed run of a few seconds and a screenshot.
# Nobody can see it or end it with a key, so it stops by itself. Nobody could
# use a settings dialog either.
if [ "$KIND" = dialog ]; then
  echo "The settings dialogs need a display, and there is none (DISPLAY is not set): nothing to show." >&2
  exit 1
fi
[ "$KIND" != none ] || ARGS=(/s +v_fullscreen 0 "${ARGS[@]}")
[[ " ${ARGS[*]} " == *" +t_max_frames "* ]] || ARGS+=(+t_max_frames 300)
export SDL_AUDIODRIVER=dummy
read -r DISPLAY XVFB < <(lumeria_start_xvfb); export DISPLAY
trap 'kill $XVFB 2>/dev/null || true' EXIT
xsetroot -solid '#3a4a5a' 2>/dev/null || true   # a desktop colour, so the window stands out
echo "No display found: running Lumeria (${ARGS[*]}) under Xvfb on $DISPLAY (Ctrl+C ends it sooner)."
touch "$STAMP"
lumeria_spawn "$GARDEN/lumeria" "${ARGS[@]}"
PID=$!
# The log says when the first frame is on the screen.
LOG=
for _ in $(seq 600); do
  LOG=$(run_log)
  [ -n "$LOG" ] && grep -q "First frame drawn" "$LOG" 2>/dev/null && break
  kill -0 $PID 2>/dev/null || break
  sleep 0.1
done
SHOT=$RUN/screenshot.png
if kill -0 $PID 2>/dev/null && [ -n "$LOG" ] && grep -q "First frame drawn" "$LOG" 2>/dev/null; then
  /usr/bin/import -display "$DISPLAY" -window root "$SHOT" 2>/dev/null && echo "Screenshot: $SHOT"
fi
# Ctrl+C reaches Lumeria from the terminal and it ends cleanly: the script waits
# for it (and keeps the virtual display until then); a TERM is passed on.
trap ':' INT
trap 'kill -TERM $PID 2>/dev/null || true' TERM
status=0
wait $PID || status=$?
while kill -0 $PID 2>/dev/null; do status=0; wait $PID || status=$?; done
[ -n "$LOG" ] || LOG=$(run_log)
echo "Lumeria ended (exit code $status). Log: ${LOG:-none written}"
exit $status
