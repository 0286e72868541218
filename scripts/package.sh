#!/usr/bin/env bash
# Builds Lumeria's Debian package with Debian's own tools (dpkg-buildpackage,
# debhelper) and checks it with lintian. Installs the packages the build needs
# (through sudo, like the other scripts), builds from a copy of the tree in
# <build>/package/ and leaves lumeria_<version>_<arch>.deb in the build folder
# (./build unless --build-dir says otherwise). Run it as yourself.
#
# Usage: scripts/package.sh [--build-dir DIR]
# Then, as root: apt-get install ./build/lumeria_<version>_<arch>.deb
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/deps.sh"
lumeria_refuse_sudo package.sh

BUILD=$ROOT/build
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) BUILD=${2:?--build-dir needs a folder}; shift ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)

lumeria_install_deps "${LUMERIA_BUILD_PACKAGES[@]}" "${LUMERIA_PACKAGE_PACKAGES[@]}"

VERSION=$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)
ARCH=$(dpkg-architecture -qDEB_HOST_ARCH)
DEB=lumeria_${VERSION}_${ARCH}.deb

# dpkg-buildpackage writes beside the source folder: a copy of the tree (no
# build folders, no git data) in a folder of its own under the build folder.
STAGE=$BUILD/package
rm -rf "$STAGE"
mkdir -p "$STAGE/lumeria-$VERSION"
tar -C "$ROOT" --exclude='./build*' --exclude='./.git' --exclude='./debian/.debhelper' \
    --exclude='./debian/lumeria' --exclude='./obj-*' -cf - . | tar -C "$STAGE/lumeria-$VERSION" -xf -

echo "Building $DEB (the whole program and its pack; a few minutes)..."
if ! (cd "$STAGE/lumeria-$VERSION" &&
      DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b \
        >"$STAGE/build.log" 2>&1); then
  tail -40 "$STAGE/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed; the whole log is $STAGE/build.log" >&2
  exit 1
fi
mv -f "$STAGE/$DEB" "$BUILD/$DEB"

echo "Checking it with lintian..."
if ! lintian --fail-on error --info "$BUILD/$DEB"; then
  echo "package.sh: lintian found errors in $BUILD/$DEB" >&2
  exit 1
fi
rm -rf "$STAGE"
echo "The package is $BUILD/$DEB"
echo "  install: sudo apt-get install $BUILD/$DEB"
echo "  remove:  sudo apt-get remove lumeria   (purge: sudo apt-get purge lumeria)"
