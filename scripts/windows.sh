#!/usr/bin/env bash
# Builds Lumeria for 64-bit Windows on this Debian machine and shows it
# running under Wine.
#
# It installs what the build needs (the MinGW-w64 cross compilers, Wine, a
# virtual display), builds libjpeg-turbo for Windows once from Debian's
# source package (into build-windows/jpeg), builds the garden's pack files and
# the catalogue tool for this machine (in build/, as run.sh does: the packs
# are the same bytes for both systems), cross-builds the Windows programs and
# gathers them with the packs in build-windows/Lumeria/. Then it registers
# Lumeria in the Hollin catalogue of a Wine prefix kept in build-windows/wine
# and runs it there: on the display when there is one, else on a virtual
# display for 300 frames (unless the arguments set +t_max_frames), saving a
# screenshot. Arguments replace the default "/s".
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
. scripts/deps.sh
lumeria_refuse_sudo windows.sh
lumeria_install_deps "${LUMERIA_BUILD_PACKAGES[@]}" "${LUMERIA_WINDOWS_PACKAGES[@]}" "${LUMERIA_HEADLESS_PACKAGES[@]}"

HOST=$ROOT/build
WIN=$ROOT/build-windows
OUT=$WIN/Lumeria

echo "== The packs and the catalogue tool, built for this machine"
lumeria_configure "$HOST"
cmake --build "$HOST" -j "$(nproc)" --target garden_content hollin-catalogue

echo "== libjpeg-turbo for Windows"
lumeria_mingw_jpeg "$WIN/jpeg"

echo "== The Windows programs"
options=()
[ -f "$WIN/CMakeCache.txt" ] || options=(-DLUMERIA_TESTS=OFF)
cmake -S "$ROOT" -B "$WIN" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$WIN" -j "$(nproc)" --target lumeria_programs

mkdir -p "$OUT"
for program in Lumeria.scr Fennick.exe Tarnwick.exe; do
  [ -f "$WIN/bin/$program" ] && cp "$WIN/bin/$program" "$OUT/"
done
cp "$HOST"/bin/pack*.pak "$OUT/"
echo "Built: $(cd "$OUT" && ls | tr '\n' ' ')in $OUT"
if [ ! -f "$OUT/Lumeria.scr" ]; then
  echo "Lumeria.scr is not built yet (its window is missing from engine/platform/win32): nothing to run."
  exit 0
fi

echo "== Lumeria.scr under Wine"
STATE=$WIN/wine
SESSION=$ROOT/tests/windows/wine_session.sh
export WINEPREFIX=$STATE/prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d}"
ARGS=("$@")
display_works() { [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null && xdpyinfo >/dev/null 2>&1; }
virtual=0
if display_works; then
  [ -f "$WINEPREFIX/system.reg" ] || { echo "Making the Wine prefix $WINEPREFIX (once)"; wine wineboot --init >/dev/null 2>&1; }
else
  virtual=1
  "$SESSION" start "$STATE"
  DISPLAY=$(sed -n 1p "$STATE/session")
  export DISPLAY
  trap '"$SESSION" stop "$STATE"' EXIT
fi
# Lumeria's record in the prefix's catalogue (<system>\Hollin\DataBase),
# written by the catalogue tool of this machine: the files are the same bytes.
SYSTEM=$WINEPREFIX/drive_c/windows/system32
"$HOST/bin/hollin-catalogue" --system "$SYSTEM" add-product 0 1 100 Lumeria "$(wine winepath -w "$OUT" 2>/dev/null | tr -d '\r')" >/dev/null

if [ $virtual -eq 0 ]; then
  [ ${#ARGS[@]} -gt 0 ] || ARGS=(/s)
  echo "Running Lumeria.scr (${ARGS[*]}) on $DISPLAY; press a key or a mouse button to end it."
  status=0
  wine "$OUT/Lumeria.scr" "${ARGS[@]}" || status=$?
  echo "Lumeria.scr ended (exit code $status). Log: $OUT/Lumeria.html"
  exit $status
fi
# No display: the virtual one, a windowed run of a few seconds and a screenshot.
[ ${#ARGS[@]} -gt 0 ] || ARGS=(/s +v_fullscreen 0)
[[ " ${ARGS[*]} " == *" +t_max_frames "* ]] || ARGS+=(+t_max_frames 300)
xsetroot -display "$DISPLAY" -solid '#3a4a5a' 2>/dev/null || true
echo "No display found: running Lumeria.scr (${ARGS[*]}) under Wine on the virtual display $DISPLAY."
rm -f "$OUT/Lumeria.html"
wine "$OUT/Lumeria.scr" "${ARGS[@]}" </dev/null &
PID=$!
for _ in $(seq 900); do
  grep -q "First frame drawn" "$OUT/Lumeria.html" 2>/dev/null && break
  kill -0 $PID 2>/dev/null || break
  sleep 0.1
done
SHOT=$WIN/screenshot.png
if kill -0 $PID 2>/dev/null && grep -q "First frame drawn" "$OUT/Lumeria.html" 2>/dev/null; then
  /usr/bin/import -display "$DISPLAY" -window root "$SHOT" 2>/dev/null && echo "Screenshot: $SHOT"
fi
status=0
wait $PID || status=$?
echo "Lumeria.scr ended (exit code $status). Log: $OUT/Lumeria.html"
exit $status
