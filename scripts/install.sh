#!/usr/bin/env bash
# Installs Lumeria for the current user only, under the XDG folders
# (<system> is $XDG_DATA_HOME, else ~/.local/share):
#   <system>/Hollin/Lumeria/   lumeria, its pack files, the manual page lumeria.6,
#                              the icon and hollin-catalogue (for --uninstall)
#   <system>/Hollin/           fennick, tarnwick and the help pages
#   the Hollin catalogue       Lumeria's record (an older one is replaced)
#   ~/.xscreensaver            an entry in XScreenSaver's "programs:" list
#   <system>/applications/     "Lumeria settings" and "Lumeria live wallpaper"
# Builds first when no build directory is given. Every file and folder that did
# not exist before is listed in <system>/Hollin/Lumeria/install.list, and
# --uninstall removes exactly those (and Lumeria's catalogue record and
# XScreenSaver entry); what Lumeria itself wrote there (its log, settings and
# captures) stays. Running it again updates the files and adds nothing twice.
#
# Usage: scripts/install.sh [--build-dir DIR] [--uninstall]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

UNINSTALL=0
BUILD=""
while [ $# -gt 0 ]; do
  case "$1" in
    --uninstall) UNINSTALL=1 ;;
    --build-dir) BUILD=${2:?--build-dir needs a folder}; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

[ -n "${HOME:-}" ] || { echo "install.sh: HOME is not set" >&2; exit 1; }
SYSTEM=${XDG_DATA_HOME:-$HOME/.local/share}
case "$SYSTEM" in /*) ;; *) echo "install.sh: XDG_DATA_HOME must be an absolute path" >&2; exit 1 ;; esac
SUITE=$SYSTEM/Hollin
FOLDER=$SUITE/Lumeria
APPS=$SYSTEM/applications
LIST=$FOLDER/install.list
XSS=$HOME/.xscreensaver
XSS_DEFAULTS=/etc/X11/app-defaults/XScreenSaver
PROGRAM=$FOLDER/lumeria

# XScreenSaver runs each entry through /bin/sh: a path with other characters is quoted.
if [[ "$PROGRAM" =~ ^[A-Za-z0-9/._+@%=:,-]+$ ]]; then
  COMMAND_PATH=$PROGRAM
else
  COMMAND_PATH="'${PROGRAM//\'/\'\\\'\'}'"
fi
ENTRY="  GL: \"Lumeria\" $COMMAND_PATH --root \\n\\"

# XScreenSaver's own list of hacks from its defaults, as ~/.xscreensaver spells it.
xss_defaults() {
  [ -r "$XSS_DEFAULTS" ] || return 1
  awk '/^\*programs:/ { on = 1; sub(/^\*/, "") }
       on { print; if ($0 !~ /\\$/) exit }' "$XSS_DEFAULTS"
}

# Lines of ~/.xscreensaver other than our entry.
xss_without_entry() {
  PROGRAM_WORD=$COMMAND_PATH awk 'index($0, "\"Lumeria\"") && index($0, ENVIRON["PROGRAM_WORD"]) { next }
                                 { print }' "$XSS"
}

# ---------------------------------------------------------------- uninstall
if [ $UNINSTALL -eq 1 ]; then
  [ -f "$LIST" ] || { echo "Lumeria is not installed under $SUITE (no $LIST)."; exit 0; }
  CATALOGUE=$FOLDER/hollin-catalogue
  if [ -x "$CATALOGUE" ]; then
    "$CATALOGUE" --system "$SYSTEM" remove-product 0 Lumeria
    # A catalogue the installer created and that holds nothing else goes too.
    if grep -qx "catalogue $SUITE/DataBase/products.dat" "$LIST" &&
       [ "$("$CATALOGUE" --system "$SYSTEM" list | grep -c -e '^product ' -e '^manager version [^0]')" = 0 ]; then
      echo "file $SUITE/DataBase/products.dat" >>"$LIST"
    fi
  fi
  if [ -f "$XSS" ]; then
    if grep -qx "xscreensaver $XSS" "$LIST" && [ "$(xss_without_entry)" = "$(xss_defaults)" ]; then
      rm -f "$XSS"
    elif [ "$(xss_without_entry | wc -l)" != "$(wc -l <"$XSS")" ]; then
      xss_without_entry >"$XSS.lumeria-tmp" && mv "$XSS.lumeria-tmp" "$XSS"
    fi
  fi
  # Files first, then folders deepest first, each only when empty (Lumeria's
  # own log and settings keep its folder).
  grep '^file ' "$LIST" | cut -c6- | while IFS= read -r path; do rm -f -- "$path"; done
  dirs=$(grep '^dir ' "$LIST" | cut -c5- | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
  rm -f -- "$LIST"
  while IFS= read -r path; do
    [ -n "$path" ] && rmdir -- "$path" 2>/dev/null || true
  done <<<"$dirs"
  echo "Lumeria is uninstalled from $SUITE."
  exit 0
fi

# ---------------------------------------------------------------- install
if [ -z "$BUILD" ]; then
  . "$ROOT/scripts/deps.sh"
  lumeria_install_deps
  BUILD=$ROOT/build
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j "$(nproc)" >/dev/null
fi
BIN=$BUILD/bin
for program in lumeria fennick tarnwick hollin-catalogue; do
  [ -x "$BIN/$program" ] || { echo "install.sh: $BIN/$program is missing; build first" >&2; exit 1; }
done

# What this run creates, added to what earlier runs created.
NEW=()
note() { NEW+=("$1"); }
make_folder() {
  local path=$1
  [ -d "$path" ] && return 0
  make_folder "$(dirname "$path")"
  mkdir "$path"
  note "dir $path"
}
# put SOURCE DEST MODE: copies through a temporary name, so a running copy keeps its file.
put() {
  [ -e "$2" ] || note "file $2"
  install -m "$3" "$1" "$2.lumeria-tmp"
  mv -f "$2.lumeria-tmp" "$2"
}
# put_text DEST TEXT
put_text() {
  [ -e "$1" ] || note "file $1"
  printf '%s\n' "$2" >"$1.lumeria-tmp"
  mv -f "$1.lumeria-tmp" "$1"
}

make_folder "$FOLDER"
make_folder "$SUITE/DataBase"
make_folder "$APPS"

# The program and its data.
put "$BIN/lumeria" "$PROGRAM" 755
put "$BIN/hollin-catalogue" "$FOLDER/hollin-catalogue" 755
put "$ROOT/app/lumeria.6" "$FOLDER/lumeria.6" 644
put "$ROOT/app/lumeria.svg" "$FOLDER/lumeria.svg" 644
packs=0
for pack in "$BIN"/pack[0-9].pak; do
  [ -f "$pack" ] || continue
  put "$pack" "$FOLDER/$(basename "$pack")" 644
  packs=$((packs + 1))
done

# The suite's programs and help pages.
for tool in fennick tarnwick; do [ -e "$SUITE/$tool" ] || note "file $SUITE/$tool"; done
"$BIN/hollin-catalogue" --system "$SYSTEM" install-tools "$BIN"
helps=0
for page in "$ROOT"/data/help/*.html; do
  [ -f "$page" ] || continue
  make_folder "$SUITE/Help"
  put "$page" "$SUITE/Help/$(basename "$page")" 644
  helps=$((helps + 1))
done

# The catalogue record.
[ -e "$SUITE/DataBase/products.dat" ] || note "catalogue $SUITE/DataBase/products.dat"
"$BIN/hollin-catalogue" --system "$SYSTEM" add-product 0 1 100 Lumeria "$FOLDER"

# XScreenSaver: our entry first in "programs:", every other line untouched.
if [ ! -e "$XSS" ]; then
  if defaults=$(xss_defaults); then
    printf '%s\n' "$defaults" >"$XSS"
    note "xscreensaver $XSS"
  else
    echo "install.sh: XScreenSaver is not installed ($XSS_DEFAULTS is missing); no ~/.xscreensaver entry" >&2
  fi
fi
if [ -f "$XSS" ]; then
  xss_without_entry | ENTRY=$ENTRY awk '
    BEGIN { entry = ENVIRON["ENTRY"] }
    !done && /^programs:/ {
      done = 1
      if ($0 ~ /\\$/) { print; print entry; next }
      value = $0; sub(/^programs:[ \t]*/, "", value)
      print "programs:\t\\"
      if (value == "") { e = entry; sub(/ \\n\\$/, "", e); print e } else { print entry; print "\t\t" value }
      next
    }
    { print }
    END { if (!done) { print "programs:\t\\"; e = entry; sub(/ \\n\\$/, "", e); print e } }' >"$XSS.lumeria-tmp"
  mv "$XSS.lumeria-tmp" "$XSS"
fi

# Desktop entries.
desktop_exec=$PROGRAM
[[ "$PROGRAM" =~ [[:space:]\"\'\\\`\$] ]] && desktop_exec="\"${PROGRAM//\\/\\\\\\\\}\""
put_text "$APPS/lumeria-settings.desktop" "[Desktop Entry]
Type=Application
Name=Lumeria settings
Comment=Choose how the Lumeria garden screensaver looks and sounds
Exec=$desktop_exec /c
Icon=$FOLDER/lumeria.svg
Terminal=false
Categories=Settings;DesktopSettings;"
put_text "$APPS/lumeria-wallpaper.desktop" "[Desktop Entry]
Type=Application
Name=Lumeria live wallpaper
Comment=The Lumeria garden as an animated wallpaper on the desktop (it hides a file manager's desktop icons)
Exec=$desktop_exec /w
Icon=$FOLDER/lumeria.svg
Terminal=false
Categories=Graphics;"

# The list of what the installer created (folders before their files).
touch "$LIST.lumeria-tmp"
[ -f "$LIST" ] && cat "$LIST" >"$LIST.lumeria-tmp"
for line in "${NEW[@]}"; do
  grep -qxF -- "$line" "$LIST.lumeria-tmp" || printf '%s\n' "$line" >>"$LIST.lumeria-tmp"
done
mv "$LIST.lumeria-tmp" "$LIST"

echo "Lumeria is installed in $FOLDER ($packs pack file(s), $helps help page(s))."
echo "  suite programs: $SUITE/fennick, $SUITE/tarnwick"
echo "  XScreenSaver:   $([ -f "$XSS" ] && echo "$XSS" || echo "not installed")"
echo "  menu entries:   $APPS/lumeria-settings.desktop, $APPS/lumeria-wallpaper.desktop"
echo "  manual:         man -l $FOLDER/lumeria.6"
