#!/usr/bin/env bash
# Tests the Debian package as a user gets it: builds it (scripts/package.sh),
# installs it with apt-get into a fresh minimal Debian 12 (debootstrap) in a
# chroot, and there, as an ordinary user, runs the garden under Xvfb (it must
# keep its files under ~/.config/lumeria), lets XScreenSaver's daemon run it
# from ~/.xscreensaver, checks XScreenSaver's description of it against the
# settings format, reads "man lumeria", then removes and purges the package
# and looks for anything of it left behind.
#
# Needs root (or sudo without a password) and debootstrap; without them it
# says so on one line and ends with status 0 (skipped). The minimal Debian is
# made once and kept as a tarball in the build folder, so later runs unpack
# it instead of running debootstrap again; apt downloads from the machine's
# own Debian sources.
#
# Usage: scripts/test-package.sh [--build-dir DIR] [--deb FILE]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/deps.sh"

BUILD=$ROOT/build
DEB=""
AS_ROOT=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) BUILD=${2:?--build-dir needs a folder}; shift ;;
    --deb) DEB=${2:?--deb needs a file}; shift ;;
    --as-root) AS_ROOT=1 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test-package.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
# The script starts itself again through sudo for the chroot (--as-root).
[ $AS_ROOT -eq 1 ] || lumeria_refuse_sudo test-package.sh
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)

skip() { echo "SKIPPED: the installed package's test: $*"; exit 0; }

# ---------------------------------------------------------------- as the user
if [ $AS_ROOT -eq 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null ||
      skip "it needs root for the chroot (run it as root, or with sudo that asks no password)"
    sudo=(sudo -n)
  fi
  lumeria_install_deps "${LUMERIA_PACKAGE_TEST_PACKAGES[@]}" || true
  command -v debootstrap >/dev/null 2>&1 || [ -x /usr/sbin/debootstrap ] || skip "debootstrap is not installed"
  if [ -z "$DEB" ]; then
    "$ROOT/scripts/package.sh" --build-dir "$BUILD"
    DEB=$(ls -t "$BUILD"/lumeria_*.deb | head -1)
  fi
  [ -f "$DEB" ] || { echo "test-package.sh: no package $DEB" >&2; exit 1; }
  DEB=$(cd "$(dirname "$DEB")" && pwd)/$(basename "$DEB")
  exec "${sudo[@]}" env PATH="/usr/sbin:/sbin:$PATH" bash "$0" --as-root --build-dir "$BUILD" --deb "$DEB"
fi

# ---------------------------------------------------------------- as root
WORK=$BUILD/package-test
CHROOT=$WORK/root
BASE=$BUILD/package-test-base.tar
MIRROR=${LUMERIA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
USER_NAME=gardener
started=$(date +%s)
step() { echo "== $* ($(( $(date +%s) - started )) s)"; }

unmount_all() {
  local m
  for m in dev/pts dev proc sys; do
    mountpoint -q "$CHROOT/$m" 2>/dev/null && umount -l "$CHROOT/$m"
  done
  return 0
}
cleanup() {
  unmount_all
  # Never through a mount that is still there (the host's /dev is bound in).
  if grep -q " $CHROOT/" /proc/mounts; then
    echo "test-package.sh: $CHROOT still has mounts; leaving $WORK in place" >&2
    return 0
  fi
  rm -rf --one-file-system "$WORK"
}
trap cleanup EXIT
cleanup

if [ ! -f "$BASE" ]; then
  step "debootstrap: a minimal Debian 12 from $MIRROR (once; kept in $BASE)"
  mkdir -p "$WORK"
  debootstrap --variant=minbase bookworm "$WORK/fresh" "$MIRROR" >"$WORK/debootstrap.log" 2>&1 ||
    { tail -20 "$WORK/debootstrap.log" >&2; echo "test-package.sh: debootstrap failed" >&2; exit 1; }
  tar -C "$WORK/fresh" -cf "$BASE.tmp" . && mv "$BASE.tmp" "$BASE"
  rm -rf "$WORK/fresh"
fi
step "unpacking the minimal Debian"
mkdir -p "$CHROOT"
tar -C "$CHROOT" -xf "$BASE"
# The machine's own Debian sources (the release, its updates and security),
# name resolution, and no services started by the packages.
if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1 || [ -f /etc/apt/sources.list ]; then
  rm -f "$CHROOT/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/*.sources "$CHROOT/etc/apt/sources.list.d/" 2>/dev/null || true
  [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$CHROOT/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$CHROOT/etc/resolv.conf" 2>/dev/null || true
printf '#!/bin/sh\nexit 101\n' >"$CHROOT/usr/sbin/policy-rc.d"
chmod 755 "$CHROOT/usr/sbin/policy-rc.d"
mount -t proc proc "$CHROOT/proc"
mount --bind /dev "$CHROOT/dev"
mount --bind /dev/pts "$CHROOT/dev/pts"

in_root() { chroot "$CHROOT" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }
as_user() {
  chroot --userspec="$USER_NAME:$USER_NAME" "$CHROOT" env -i HOME="/home/$USER_NAME" USER="$USER_NAME" \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy "$@"
}

failures=()
check() {   # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures+=("$what"); fi
}

step "apt-get install ./$(basename "$DEB") (with Xvfb, XScreenSaver, xmllint and man)"
cp "$DEB" "$CHROOT/tmp/"
cp "$ROOT/tests/package/xscreensaver-settings.dtd" "$CHROOT/tmp/"
in_root apt-get update -qq >"$WORK/apt.log" 2>&1 &&
  in_root apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$DEB")" \
    xvfb xauth xscreensaver libxml2-utils man-db procps >>"$WORK/apt.log" 2>&1 ||
  { tail -30 "$WORK/apt.log" >&2; echo "test-package.sh: the package did not install" >&2; exit 1; }
in_root useradd -m -s /bin/bash "$USER_NAME"
in_root dpkg -L lumeria >"$WORK/files.list"

step "the garden, as $USER_NAME, under Xvfb"
cat >"$CHROOT/tmp/garden.sh" <<'EOF'
set -u
# A free display number: the chroot shares the machine's abstract X sockets.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>/tmp/xvfb.display >/dev/null 2>&1 &
xvfb=$!
for i in $(seq 100); do [ -s /tmp/xvfb.display ] && break; sleep 0.1; done
export DISPLAY=:$(cat /tmp/xvfb.display)
lumeria /s +v_fullscreen 0 +t_max_frames 30 +sc_take_screenshot_tga >/tmp/garden.out 2>/tmp/garden.err
echo $? >/tmp/garden.status

# XScreenSaver's daemon, with Lumeria as its one hack.
rm -f ~/.config/lumeria/Lumeria.html
printf 'mode:\t\tone\nselected:\t0\nsplash:\t\tFalse\nprograms:\tGL: lumeria --root \\n\n' >~/.xscreensaver
xscreensaver --no-splash >/tmp/xss.log 2>&1 &
daemon=$!
sleep 2
xscreensaver-command -activate >>/tmp/xss.log 2>&1
for i in $(seq 150); do grep -q "First frame drawn" ~/.config/lumeria/Lumeria.html 2>/dev/null && break; sleep 0.2; done
pgrep -u "$(id -u)" -a lumeria >/tmp/xss.hack || true
xscreensaver-command -exit >>/tmp/xss.log 2>&1
sleep 1
kill "$daemon" 2>/dev/null
kill "$xvfb"
wait "$xvfb" 2>/dev/null
exit 0
EOF
as_user bash /tmp/garden.sh
U=$CHROOT/home/$USER_NAME
check "lumeria /s ran 30 frames and ended with 0" \
  grep -q '^0$' "$CHROOT/tmp/garden.status"
grep -q '^frames 30 ' "$CHROOT/tmp/garden.out" || { echo "  stdout: $(cat "$CHROOT/tmp/garden.out")"; echo "  stderr: $(cat "$CHROOT/tmp/garden.err")"; }
check "settings and configuration under ~/.config/lumeria" \
  test -s "$U/.config/lumeria/Lumeria.dat" -a -s "$U/.config/lumeria/Lumeria.ini"
check "nothing written beside the program" \
  test -z "$(find "$CHROOT/usr/libexec/xscreensaver" -name 'Lumeria*' -print -quit)"
# The garden: green meadow in the bottom quarter, blue sky in the top one.
garden_picture() {
  [ "$(/usr/bin/convert "$1" -gravity south -crop 100%x25%+0+0 +repage \
        -format '%[fx:mean.g>mean.r+0.05 && mean.g>mean.b+0.05]' info: 2>/dev/null)" = 1 ] &&
  [ "$(/usr/bin/convert "$1" -gravity north -crop 100%x25%+0+0 +repage \
        -format '%[fx:mean.b>mean.r+0.05]' info: 2>/dev/null)" = 1 ]
}
check "the screenshot in ~/Pictures/Lumeria shows the garden (meadow below, sky above)" \
  garden_picture "$U/Pictures/Lumeria/picture000.tga"
[ -f "$U/Pictures/Lumeria/picture000.tga" ] && cp "$U/Pictures/Lumeria/picture000.tga" "$BUILD/package-test-garden.tga"
check "XScreenSaver's daemon ran 'lumeria --root' and it drew" \
  bash -c 'grep -q "lumeria --root" "$1" && grep -q "First frame drawn" "$2"' _ \
  "$CHROOT/tmp/xss.hack" "$U/.config/lumeria/Lumeria.html"
[ -s "$CHROOT/tmp/xss.hack" ] || sed 's/^/  xscreensaver: /' "$CHROOT/tmp/xss.log" | tail -15
check "the daemon's run logged where its files are" \
  grep -q "cannot be written: settings, configuration and log are kept in /home/$USER_NAME/.config/lumeria" \
  "$U/.config/lumeria/Lumeria.html"

step "XScreenSaver's description and the manual page"
check "lumeria.xml is XScreenSaver's settings format (xmllint)" \
  as_user xmllint --noout --dtdvalid /tmp/xscreensaver-settings.dtd /usr/share/xscreensaver/config/lumeria.xml
check "its description is Lumeria's" \
  bash -c 'as=$(chroot "$1" xmllint --xpath "string(/screensaver/_description)" /usr/share/xscreensaver/config/lumeria.xml) &&
           [[ "$as" == *"Lumeria: a 3D garden."* ]]' _ "$CHROOT"
check "man lumeria" \
  bash -c 'as=$(chroot --userspec="$2:$2" "$1" env -i HOME=/home/$2 PATH=/usr/bin:/bin MANPAGER=cat man lumeria 2>&1) &&
           [[ "$as" == *"a 3D garden screensaver and animated wallpaper"* ]]' _ "$CHROOT" "$USER_NAME"

step "apt-get remove; install again and apt-get purge"
# A file of the package that is still there and that no other package owns.
leftovers() {
  local path
  while IFS= read -r path; do
    [ "$path" = /. ] && continue
    [ -e "$CHROOT$path" ] || [ -L "$CHROOT$path" ] || continue
    in_root dpkg -S "$path" >/dev/null 2>&1 || echo "$path"
  done <"$WORK/files.list"
}
apt_step() {   # apt_step ACTION: apt-get ACTION lumeria, its output shown when it fails
  in_root apt-get "$1" -y -qq lumeria >"$WORK/apt-$1.log" 2>&1 && return 0
  sed 's/^/  apt-get: /' "$WORK/apt-$1.log" | tail -20
  return 1
}
check "apt-get remove lumeria" apt_step remove
left=$(leftovers)
check "apt-get remove leaves none of the package's files" test -z "$left"
[ -z "$left" ] || echo "$left" | sed 's/^/  left: /'
# apt knows a package installed from a file only while it is installed: the
# purge is of a second install.
in_root apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$DEB")" >>"$WORK/apt.log" 2>&1
check "apt-get purge lumeria" apt_step purge
left=$(leftovers)
check "apt-get purge leaves none of the package's files" test -z "$left"
[ -z "$left" ] || echo "$left" | sed 's/^/  left: /'
check "apt-get purge leaves no trace in dpkg" \
  bash -c '! chroot "$1" dpkg-query -W -f="\${Status}\n" lumeria 2>/dev/null | grep -qv "not-installed"' _ "$CHROOT"
check "purging leaves the user's own files alone" test -s "$U/.config/lumeria/Lumeria.dat"

step "done"
if [ ${#failures[@]} -gt 0 ]; then
  echo "FAILED (installed package): ${failures[*]}"
  exit 1
fi
echo "The installed package passed its test in $(( $(date +%s) - started )) s."
