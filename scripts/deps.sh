#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Lumeria need.
# Sourced by run.sh and test.sh; does nothing when everything is present.
lumeria_install_deps() {
  local pkgs=(build-essential cmake ninja-build pkg-config
    libsdl2-dev libsdl2-mixer-dev libx11-dev libgl-dev libgl1-mesa-dri libglx-mesa0
    libjpeg62-turbo-dev libjpeg-turbo-progs libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
    libgtk-3-0 libavformat59 libavcodec59 libswscale6 libavutil57
    libmp3lame-dev xdg-utils libxext-dev libxrandr-dev xscreensaver-gl-extra
    libgtk-3-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev xvfb xdotool x11-utils x11-xserver-utils xauth imagemagick ffmpeg openbox strace
    xscreensaver desktop-file-utils pcmanfm man-db)
  local missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Starts Xvfb on a free display number; prints the display and the server's
# process id ("DISPLAY PID").
lumeria_start_xvfb() {   # [WIDTHxHEIGHT], 1280x1024 unless given
  local fifo size=${1:-1280x1024}
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset +extension GLX 3>"$fifo" >/dev/null 2>&1 &
  local pid=$!
  local num
  read -r -t 20 num <"$fifo"
  rm -f "$fifo"
  [ -n "$num" ] || { echo "Xvfb did not start" >&2; return 1; }
  echo ":$num $pid"
}
