#!/bin/bash
# Lumeria.scr end to end under Wine on a virtual display of its own, against
# the Linux build where the two must agree:
#   - the same garden: a frame of "/s" windowed at 800x600 and the same frame of
#     the Linux program (fixed seed and frame time) differ in almost no pixel;
#   - "/s" full screen covers the screen with the garden and ends on the input
#     its exit condition names (held keys, a mouse button, a mouse move), and
#     on nothing else;
#   - "/p <host>" draws inside a host window of another process, follows it and
#     ends with it, and its frame is the Linux program's at the same size;
#   - a fatal error during start-up (a display without OpenGL) shows
#     "Fatal Error" and the log is closed; a catalogue without the product's
#     record shows error 91.
# Message boxes are read and answered by window_helper.exe, a second process.
#
# usage: end_to_end.sh LINUX_BIN WINDOWS_BIN WORK
#   LINUX_BIN    the Linux build's bin/ (lumeria, pack0.pak, hollin-catalogue)
#   WINDOWS_BIN  the Windows build's bin/ (Lumeria.scr, window_helper.exe)
#   WORK         a folder of the build for the Wine prefix and the runs
# Closes with "N passed, N failed"; exit 0 when nothing failed.
set -u
LINUX_BIN=$(realpath "$1")
WINDOWS_BIN=$(realpath "$2")
mkdir -p "$3"
WORK=$(realpath "$3")

passed=0
failed=0
check() {   # check WHAT COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
    passed=$((passed + 1))
  else
    echo "FAIL $what"
    failed=$((failed + 1))
  fi
}

for f in "$LINUX_BIN/lumeria" "$LINUX_BIN/pack0.pak" "$LINUX_BIN/hollin-catalogue" "$WINDOWS_BIN/Lumeria.scr" \
         "$WINDOWS_BIN/window_helper.exe"; do
  [ -e "$f" ] || { echo "missing $f"; echo "0 passed, 1 failed"; exit 1; }
done

. "$(dirname "$0")/garden_setup.sh"

# Runs of the program in its folder; wine returns the program's exit code.
scr() { (cd "$WIN_GARDEN" && timeout 120 wine Lumeria.scr "$@" </dev/null >"$WORK/scr.out" 2>&1); }
lumeria() { (cd "$LIN_GARDEN" && timeout 120 ./lumeria "$@" </dev/null >"$WORK/lumeria.out" 2>&1); }
# Windows programs end their lines with CR LF.
helper() { (cd "$WIN_GARDEN" && timeout 120 wine "$HELPER" "$@" </dev/null 2>&1) | tr -d '\r'; }
log_has() { grep -q "$1" "$WIN_GARDEN/Lumeria.html" 2>/dev/null; }
wait_log() {   # wait_log TEXT SECONDS PID
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    log_has "$1" && return 0
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
ends_within() {   # ends_within PID SECONDS
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
runs() { kill -0 "$1" 2>/dev/null; }
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# Pixels that differ by more than one level of a channel.
distant_pixels() { compare -metric AE -fuzz 0.5% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
at_most() { [ "$1" -le "$2" ] 2>/dev/null; }

DETERMINISTIC=(+t_max_fps 0 +t_fixed_frame_time 0.02 +s_random_seed 7 +g_mute 1 +sc_take_screenshot_tga)
SHOT=ScreenCaptures/picture000.tga

# --- the same garden on both platforms ---------------------------------------
rm -rf "$WIN_GARDEN/ScreenCaptures" "$LIN_GARDEN/ScreenCaptures"
scr /s +v_fullscreen 0 +v_resolutin 800x600 +t_max_frames 2 "${DETERMINISTIC[@]}"
lumeria /s +v_fullscreen 0 +v_resolutin 800x600 +t_max_frames 2 "${DETERMINISTIC[@]}"
check "both programs save the frame" test -f "$WIN_GARDEN/$SHOT" -a -f "$LIN_GARDEN/$SHOT"
DIFFERENT=$(differing_pixels "$LIN_GARDEN/$SHOT" "$WIN_GARDEN/$SHOT")
DISTANT=$(distant_pixels "$LIN_GARDEN/$SHOT" "$WIN_GARDEN/$SHOT")
echo "     800x600: $DIFFERENT of 480000 pixels differ, $DISTANT by more than one level"
# The C libraries' float sin, cos, atan2 and pow differ in the last bit for
# some arguments (MinGW-w64's runtime against glibc), and the garden is placed
# and turned on the CPU with them: texture coordinates of the turning sky
# round the other way in thin columns (one level of one channel, about one
# pixel in a hundred), and a few edge pixels of the ground and the flock
# differ more. A hundredth of the frame may differ by one level, a
# thousandth by more.
check "the Windows frame is the Linux frame at 800x600" at_most "$DIFFERENT" 4800
check "the Windows frame differs by more than a level in almost no pixel" at_most "$DISTANT" 480
cp "$WIN_GARDEN/$SHOT" "$WORK/windows-800x600.tga" 2>/dev/null
cp "$LIN_GARDEN/$SHOT" "$WORK/linux-800x600.tga" 2>/dev/null

# --- the preview inside another program's window -----------------------------
rm -rf "$WIN_GARDEN/ScreenCaptures" "$LIN_GARDEN/ScreenCaptures"
OUT=$(helper preview 30 'ScreenCaptures\picture000.tga' "$WIN_FOLDER\\Lumeria.scr" "${DETERMINISTIC[@]}")
echo "$OUT" | sed 's/^/     /'
check "the preview passes the host's checks" test -n "$OUT" -a -z "$(echo "$OUT" | grep FAIL)"
check "the preview ends with exit code 0" grep -qx "exit 0" <<<"$OUT"
lumeria /s +v_fullscreen 0 +v_resolutin 320x240 +t_max_frames 2 "${DETERMINISTIC[@]}"
DIFFERENT=$(differing_pixels "$LIN_GARDEN/$SHOT" "$WIN_GARDEN/$SHOT")
DISTANT=$(distant_pixels "$LIN_GARDEN/$SHOT" "$WIN_GARDEN/$SHOT")
echo "     320x240 preview: $DIFFERENT of 76800 pixels differ, $DISTANT by more than one level"
check "the preview's frame is the Linux frame at 320x240" at_most "$DIFFERENT" 768   # as above
check "the preview's frame differs by more than a level in almost no pixel" at_most "$DISTANT" 77

# --- full screen, and the exit conditions ------------------------------------
# exit condition, the input that must not end the run, the input that must
fullscreen_case() {
  local condition=$1 harmless=$2 ending=$3 pid
  rm -f "$WIN_GARDEN/Lumeria.html"
  scr /s +v_fullscreen 1 +g_mute 1 +t_max_fps 30 +g_screensaver_exist_on "$condition" &
  pid=$!
  check "exit condition $condition: the garden starts full screen" wait_log "First frame drawn" 60 $pid
  # No window manager here: the keyboard's focus goes to the garden as a
  # desktop's would give it (an earlier program's window may have left it on
  # the root window, where no Windows program hears the keys).
  xdotool search --onlyvisible --name '^Lumeria' windowfocus %1 2>/dev/null
  if [ "$condition" = 3 ]; then
    import -display "$DISPLAY" -window root "$WORK/fullscreen.png" 2>/dev/null
    # Sky above, meadow below, from one corner of the screen to the other.
    local top bottom
    top=$(convert "$WORK/fullscreen.png" -crop 1x1+2+2 -format '%[fx:int(255*b)] %[fx:int(255*g)]' info:)
    bottom=$(convert "$WORK/fullscreen.png" -crop 1x1+1277+1021 -format '%[fx:int(255*g)] %[fx:int(255*b)]' info:)
    check "the garden covers the screen: sky at the top left ($top)" test "${top% *}" -gt "${top#* }"
    check "the garden covers the screen: meadow at the bottom right ($bottom)" test "${bottom% *}" -gt "${bottom#* }"
    check "the log names the full-screen mode" log_has "......Resolution: 800x600"
  fi
  sleep 1.5
  $harmless
  sleep 1.5
  check "exit condition $condition: the run goes on without its input" runs $pid
  $ending
  check "exit condition $condition: its input ends the run" ends_within $pid 15
  kill $pid 2>/dev/null
  wait $pid
  local status=$?
  check "exit condition $condition: exit code 0 and the log closed" test $status = 0 -a -n "$(grep -l 'Log end' "$WIN_GARDEN/Lumeria.html")"
}
hold_key() { xdotool keydown "$1"; sleep 0.4; xdotool keyup "$1"; }
hold_button() { xdotool mousedown "$1"; sleep 0.4; xdotool mouseup "$1"; }
nothing() { :; }
press_a() { hold_key a; }
press_escape() { hold_key Escape; }
click() { hold_button 1; }
move() { xdotool mousemove_relative 60 40; sleep 0.3; xdotool mousemove_relative 60 40; }
xdotool mousemove 640 512
fullscreen_case 3 nothing press_a
fullscreen_case 2 press_a press_escape
fullscreen_case 1 press_a click
fullscreen_case 0 press_a move

# --- a program folder that cannot be written -----------------------------------
# As under Program Files: the settings, the configuration and the log go to the
# user's roaming folder. (An immutable folder stays closed to root too.)
LOCKED=$WORK/locked
ROAMING=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Roaming)
chattr -i "$LOCKED" 2>/dev/null
rm -rf "$LOCKED" "$ROAMING/Hollin/Lumeria"
mkdir -p "$LOCKED"
cp "$WINDOWS_BIN/Lumeria.scr" "$LOCKED/"
if chattr +i "$LOCKED" 2>/dev/null; then
  (cd "$LOCKED" && timeout 120 wine Lumeria.scr /s +v_fullscreen 0 +t_max_frames 2 +g_mute 1 </dev/null >/dev/null 2>&1)
  check "a locked program folder: the run ends in order" test $? = 0
  chattr -i "$LOCKED"
  check "... nothing was written beside the program" test "$(ls "$LOCKED")" = Lumeria.scr
  check "... settings and configuration in the roaming folder" \
    test -f "$ROAMING/Hollin/Lumeria/Lumeria.dat" -a -f "$ROAMING/Hollin/Lumeria/Lumeria.ini"
  check "... and the log, which says where they went" \
    grep -q "cannot be written: settings, configuration and log are kept in" "$ROAMING/Hollin/Lumeria/Lumeria.html"
else
  echo "skip a locked program folder: this file system has no immutable folders"
fi

# --- message boxes -----------------------------------------------------------
# A display without OpenGL: the window's pixel format cannot be had.
rm -f "$WIN_GARDEN/Lumeria.html"
(cd "$WIN_GARDEN" && DISPLAY=$NO_GL_DISPLAY timeout 120 wine Lumeria.scr /s +v_fullscreen 0 </dev/null >/dev/null 2>&1) &
pid=$!
TEXT=$(cd "$WIN_GARDEN" && DISPLAY=$NO_GL_DISPLAY timeout 60 wine "$HELPER" box "Fatal Error" 45 </dev/null 2>&1 | tr -d '\r')
check "a fatal error in start-up shows \"Fatal Error\" with its text ($TEXT)" test "$TEXT" = "Failed to search a suitable pixel format"
check "the program ends once the box is answered" ends_within $pid 20
check "the log says why and is closed" grep -q "Program Aborting: Failed to search a suitable pixel format.*Log end" \
  <(tr -d '\n' <"$WIN_GARDEN/Lumeria.html")
wait $pid

"$LINUX_BIN/hollin-catalogue" --system "$SYSTEM" remove-product 0 Lumeria >/dev/null
"$LINUX_BIN/hollin-catalogue" --system "$SYSTEM" add-product 1 1 100 Lumeria "$WIN_FOLDER" >/dev/null
scr /s &
pid=$!
TEXT=$(helper box Error 45)
check "a catalogue without the product's record shows error 91 ($TEXT)" test "$TEXT" = "Error code: 91! Please, reinstall product."
check "and the program ends with exit code 0" ends_within $pid 20
wait $pid
check "... exit code 0" test $? = 0
"$LINUX_BIN/hollin-catalogue" --system "$SYSTEM" remove-product 1 Lumeria >/dev/null
"$LINUX_BIN/hollin-catalogue" --system "$SYSTEM" add-product 0 1 100 Lumeria "$WIN_FOLDER" >/dev/null

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
