#!/usr/bin/env bash
# The Debian packages Lumeria needs, and what the scripts share. Sourced by
# run.sh, install.sh and test.sh.
LUMERIA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Building and running: the programs (lumeria, fennick, tarnwick,
# hollin-catalogue) and the pack the build generates. GTK, libav and SDL_mixer
# are only opened when a dialog, a movie recording or music other than MP3
# first needs them, but their headers are part of the build (and bring the
# libraries, which stay installed for those uses); MP3 is decoded by libmpg123.
LUMERIA_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-mixer-dev libmpg123-dev libx11-dev libxext-dev libxrandr-dev libgl-dev libgl1-mesa-dri libglx-mesa0
  libjpeg62-turbo-dev libmp3lame-dev libgtk-3-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  xdg-utils x11-utils
  libwayland-dev libwayland-bin wayland-protocols libegl-dev libxkbcommon-dev)
# run.sh without a display: a virtual one, its desktop colour and a screenshot.
LUMERIA_HEADLESS_PACKAGES=(xvfb x11-xserver-utils imagemagick)
# What install.sh's own steps use: XScreenSaver's list of hacks, and man for
# the manual page.
LUMERIA_INSTALL_PACKAGES=(xscreensaver man-db)
# What the tests, benchmarks and fuzz harnesses add: their libraries and
# compiler, the X servers, window manager and input they drive, and the
# programs they run beside Lumeria.
LUMERIA_TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb xdotool x11-xserver-utils xauth imagemagick libjpeg-turbo-progs ffmpeg openbox strace
  xscreensaver xscreensaver-gl-extra desktop-file-utils pcmanfm man-db sway grim wtype weston)

# package.sh: Debian's packaging tools and its checker.
LUMERIA_PACKAGE_PACKAGES=(debhelper dpkg-dev lintian)
# The installed package's test (tests/package/test-package.sh): a fresh
# Debian in a chroot, and the XML checker for XScreenSaver's description.
LUMERIA_PACKAGE_TEST_PACKAGES=(debootstrap libxml2-utils imagemagick)

# Refuses to run under sudo: the build would belong to root and break every
# later run, and the install would go into root's home. The scripts ask sudo
# for the packages themselves.
lumeria_refuse_sudo() {
  if [ -n "${SUDO_USER:-}" ] && [ "$(id -u)" -eq 0 ] && [ "$SUDO_USER" != root ]; then
    echo "$1: run it as yourself, without sudo (it asks sudo for the packages it needs)." >&2
    exit 1
  fi
}

# lumeria_install_deps PACKAGE...: installs those of the packages that are
# missing; as an ordinary user through sudo. Returns non-zero, after saying
# what to run instead, when they cannot be installed.
lumeria_install_deps() {
  local missing=() p
  for p in "$@"; do
    [[ " ${missing[*]} " == *" $p "* ]] && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local as_root="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
  echo "Missing Debian packages (${#missing[@]}): ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "sudo is not installed; as root, run this, then this script again:" >&2
      echo "  $as_root" >&2
      return 1
    fi
    echo "Installing them with sudo (it may ask for your password)..."
    sudo=(sudo)
  else
    echo "Installing them..."
  fi
  # apt's and dpkg's progress goes to a log (sudo asks for a password on the
  # terminal itself); one line says how it went, and its end is shown when it
  # failed. sudo resets the environment: the variable goes through env.
  local log=$LUMERIA_ROOT/build/apt.log
  mkdir -p "$LUMERIA_ROOT/build"
  : >"$log"
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >>"$log" 2>&1 ||
     ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" \
       >>"$log" 2>&1; then
    echo "The packages could not be installed; the end of apt's output ($log):" >&2
    tail -n 15 "$log" >&2
    echo "As root, run this, then this script again:" >&2
    echo "  $as_root" >&2
    return 1
  fi
  echo "Installed ${#missing[@]} packages ($(grep -c '^Setting up ' "$log") set up in all; apt's output: $log)."
}

# lumeria_run_kind ARG...: what lumeria does with these arguments: "info"
# (--help, --version: a text and no garden), "dialog" (a settings dialog),
# "garden" (a mode that draws the garden) or "none" (no mode at all, as with
# only "+name value" lines: the program would show the settings dialog).
lumeria_run_kind() {
  local words=() a
  while [ $# -gt 0 ]; do
    a=$1
    shift
    case "$a" in
      +*) break ;;
      --x11) ;;
      --output) shift ;;
      --output=*) ;;
      *) words+=("$a") ;;
    esac
  done
  [ ${#words[@]} -gt 0 ] || { echo none; return; }
  case "${words[0]}" in
    --help|-h|--version) echo info ;;
    /[sSpPwW]*) echo garden ;;
    /*) echo dialog ;;
    -root|--root|-window-id|--window-id) echo garden ;;
    *) echo dialog ;;
  esac
}

# lumeria_spawn COMMAND...: starts the command in the background with SIGINT
# and SIGQUIT as a terminal gives them (a script's background job has them
# ignored, and a program keeps what it found ignored), so Ctrl+C reaches it.
# $! is the command's process id.
lumeria_spawn() {
  (
    trap - INT QUIT
    exec "$@"
  ) &
}

# Configures the build folder for the programs (tests and benchmarks stay as a
# configured folder has them: off in a new one, so their packages are not needed).
lumeria_configure() {
  local dir=$1 options=()
  [ -f "$dir/CMakeCache.txt" ] || options=(-DLUMERIA_TESTS=OFF -DLUMERIA_BENCH=OFF)
  cmake -S "$LUMERIA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
}

# Builds only what a run uses: the programs, the pack and the suite's tools.
lumeria_build_programs() {
  cmake --build "$1" -j "$(nproc)" --target lumeria_programs
}

# Starts Xvfb on a free display number; prints the display and the server's
# process id ("DISPLAY PID").
lumeria_start_xvfb() {   # [WIDTHxHEIGHT], 1280x1024 unless given
  local fifo size=${1:-1280x1024}
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # In a session of its own: a Ctrl+C in the terminal is for the programs on
  # it, which still need it to end cleanly; the scripts stop it themselves.
  setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset +extension GLX 3>"$fifo" >/dev/null 2>&1 &
  local pid=$!
  local num
  read -r -t 20 num <"$fifo"
  rm -f "$fifo"
  [ -n "$num" ] || { echo "Xvfb did not start" >&2; return 1; }
  echo ":$num $pid"
}

# lumeria_bench_garden BIN GARDEN: a copy of the built program in GARDEN, with
# the packs built beside it when there are any, registered in the catalogue
# under $XDG_DATA_HOME. Prints the packs copied ("no data" without any).
lumeria_bench_garden() {
  local bin=$1 garden=$2
  mkdir -p "$garden" "$XDG_DATA_HOME"
  cp "$bin/lumeria" "$garden/"
  if ls "$bin"/pack*.pak >/dev/null 2>&1; then
    cp "$bin"/pack*.pak "$garden/"
    (cd "$garden" && ls ./*.pak | tr '\n' ' ')
  else
    echo "no data"
  fi
  "$bin/hollin-catalogue" add-product 0 1 100 Lumeria "$garden" >/dev/null
}

# The 64-bit Windows build (scripts/windows.sh and the Windows suite of
# test.sh): the MinGW-w64 cross compilers and their tools, nasm for
# libjpeg-turbo's SIMD code, dpkg-dev to unpack that library's Debian source,
# Wine and a virtual display to run the programs and tests.
LUMERIA_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix mingw-w64-tools nasm dpkg-dev
  wine wine64 xvfb x11-xserver-utils imagemagick)

# lumeria_mingw_jpeg DIR: libjpeg-turbo cross-built for MinGW-w64 (static, no
# TurboJPEG API) from Debian's own source package, the same library the Linux
# build links, so both builds decode the same texels. Built once under DIR
# (DIR/install holds the headers and libjpeg.a) and reused after that. The
# source comes through a private apt folder under DIR, so the system's apt
# lists are neither needed nor touched.
lumeria_mingw_jpeg() {
  local dir=$1 apt src
  [ -f "$dir/install/lib/libjpeg.a" ] && return 0
  apt="$dir/apt"
  rm -rf "$dir/src" "$dir/build"
  mkdir -p "$apt/lists/partial" "$dir/src"
  local codename mirror=http://deb.debian.org/debian
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "deb-src $mirror $codename main" >"$apt/sources.list"
  local opts=(-q -o Dir::Etc::sourcelist="$apt/sources.list" -o Dir::Etc::sourceparts=-
              -o Dir::State::Lists="$apt/lists" -o Debug::NoLocking=1)
  echo "libjpeg-turbo for MinGW-w64: fetching Debian's source package..."
  apt-get "${opts[@]}" update >/dev/null || { echo "apt-get update of $apt failed" >&2; return 1; }
  (cd "$dir/src" && apt-get "${opts[@]}" source --download-only libjpeg-turbo >/dev/null 2>&1) ||
    { echo "apt-get source libjpeg-turbo failed" >&2; return 1; }
  (cd "$dir/src" && dpkg-source -q -x ./libjpeg-turbo_*.dsc tree >/dev/null 2>"$dir/unpack.log") ||
    { echo "unpacking libjpeg-turbo's source failed" >&2; return 1; }
  echo "libjpeg-turbo for MinGW-w64: building (about a minute)..."
  cmake -S "$dir/src/tree" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$LUMERIA_ROOT/cmake/mingw-w64.cmake" -DCMAKE_CROSSCOMPILING_EMULATOR= \
    -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DCMAKE_INSTALL_PREFIX="$dir/install" >"$dir/configure.log" 2>&1 &&
    cmake --build "$dir/build" -j "$(nproc)" --target install >"$dir/build.log" 2>&1 ||
    { echo "libjpeg-turbo's cross build failed; see $dir/configure.log and $dir/build.log" >&2; return 1; }
  rm -rf "$dir/build" "$dir/src"
}
