#!/usr/bin/env bash
# Installs Lumeria for the current user only, under the XDG folders
# (<system> is $XDG_DATA_HOME, else ~/.local/share):
#   <system>/Hollin/Lumeria/   lumeria, its pack files, the icon and
#                              hollin-catalogue (for --uninstall)
#   <system>/Hollin/           fennick, tarnwick and the help pages
#   the Hollin catalogue       Lumeria's record (an older one is replaced)
#   ~/.local/bin/lumeria       a link to the program, for the shell
#   ~/.local/share/man/man6/   the manual page, for "man lumeria"
#   ~/.xscreensaver            an entry at the end of XScreenSaver's "programs:"
#   <system>/applications/     "Lumeria settings" and "Lumeria live wallpaper"
# Builds first when no build directory is given (installing the packages that
# are missing, through sudo). Every file and folder that did not exist before
# is listed in <system>/Hollin/Lumeria/install.list, and --uninstall removes
# exactly those (and Lumeria's catalogue record and XScreenSaver entry); what
# Lumeria itself wrote there (its log, settings and captures) stays. Running
# it again updates the files and adds nothing twice. Run it as yourself.
#
# Usage: scripts/install.sh [--build-dir DIR] [--uninstall]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/deps.sh"
lumeria_refuse_sudo install.sh

UNINSTALL=0
BUILD=""
while [ $# -gt 0 ]; do
  case "$1" in
    --uninstall) UNINSTALL=1 ;;
    --build-dir) BUILD=${2:?--build-dir needs a folder}; shift ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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
# Where a shell finds lumeria (Debian's profile puts ~/.local/bin on PATH when
# it exists) and where man finds its page (from that PATH entry).
LINK=$HOME/.local/bin/lumeria
MANUAL=$HOME/.local/share/man/man6/lumeria.6

# XScreenSaver runs each entry through /bin/sh: a path with other characters is quoted.
if [[ "$PROGRAM" =~ ^[A-Za-z0-9/._+@%=:,-]+$ ]]; then
  COMMAND_PATH=$PROGRAM
else
  COMMAND_PATH="'${PROGRAM//\'/\'\\\'\'}'"
fi
ENTRY="  GL: \"Lumeria\" $COMMAND_PATH --root"

# XScreenSaver's own list of hacks from its defaults, as ~/.xscreensaver spells it.
xss_defaults() {
  [ -r "$XSS_DEFAULTS" ] || return 1
  awk '/^\*programs:/ { on = 1; sub(/^\*/, "") }
       on { print; if ($0 !~ /\\$/) exit }' "$XSS_DEFAULTS"
}

# XScreenSaver's list, "programs:" in ~/.xscreensaver: entries end with "\n"
# and lines with "\". Once xscreensaver-settings has saved the file, every
# entry is in its layout (Lumeria's over several lines, without its label), so
# Lumeria's entry is found by its command however it is written. "selected:"
# is a hack's place in the list.
#
# xss_edit ACTION prints ~/.xscreensaver:
#   count    how many entries run the installed program (nothing else)
#   append   with Lumeria's entry after the last one, where it moves no other
#            entry's place
#   remove   without the entries that run the installed program, "selected:"
#            moved to keep the user's hack
xss_edit() {
  PROGRAM_WORD=$COMMAND_PATH ENTRY=$ENTRY awk -v action="$1" '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    function squeeze(s) { gsub(/[ \t]+/, " ", s); return trim(s) }
    # Whether an entry (its text without the line breaks) runs our program.
    function ours(text,   t, word) {
      t = squeeze(text)
      sub(/^- ?/, "", t)                   # a hack the user turned off
      sub(/^[A-Za-z0-9_]+: ?/, "", t)      # the visual
      sub(/^"[^"]*" ?/, "", t)             # the label
      word = squeeze(ENVIRON["PROGRAM_WORD"])
      return t == word || substr(t, 1, length(word) + 1) == word " "
    }
    function close_entry(end_line, clean_end) {
      if (trim(cur) != "") {
        count++
        text[count] = cur; first[count] = start; last[count] = end_line
        clean[count] = start_clean && clean_end
      }
      cur = ""; start = 0
    }
    { line[NR] = $0 }
    END {
      n = NR
      for (i = 1; i <= n; i++) if (line[i] ~ /^programs:/) { b = i; break }
      if (b) {
        for (e = b; e < n && line[e] ~ /\\$/; e++) ;
        for (i = b; i <= e; i++) {
          t = line[i]
          if (i == b) sub(/^programs:/, "", t)
          if (i < e) t = substr(t, 1, length(t) - 1)
          np = split(t, piece, /\\n/)
          for (k = 1; k <= np; k++) {
            if (trim(piece[k]) != "" && start == 0) {
              start = i
              # An entry can go line by line when it has its lines to itself.
              start_clean = k == 1 && i > b
            }
            cur = cur " " piece[k]
            if (k < np) close_entry(i, k == np - 1 && trim(piece[np]) == "")
          }
        }
        if (start) close_entry(e, 1)
      }
      mine = 0
      for (j = 1; j <= count; j++) if (ours(text[j])) mine++
      if (action == "count") { print mine; exit }

      if (action == "append") {
        for (i = 1; i <= n; i++) {
          if (i == (count ? last[count] : b) && b) {
            if (i == e) {
              # The list ends here: this line goes on, Lumeria'"'"'s entry ends it.
              if (count && trim(cur_last_piece(line[i])) != "") line[i] = line[i] " \\n"
              print line[i] "\\"
              print ENVIRON["ENTRY"] " \\n"
            } else {
              print line[i]
              print ENVIRON["ENTRY"] " \\n\\"
            }
            continue
          }
          print line[i]
        }
        if (!b) { print "programs:\t\\"; print ENVIRON["ENTRY"] " \\n" }
        exit
      }

      # remove
      for (j = 1; j <= count; j++) {
        if (!ours(text[j])) continue
        if (!clean[j]) {
          print "install.sh: Lumeria'"'"'s entry in ~/.xscreensaver shares a line with another; remove it in xscreensaver-settings" > "/dev/stderr"
          continue
        }
        for (i = first[j]; i <= last[j]; i++) gone[i] = 1
        place[++removed] = j - 1
      }
      # When the list'"'"'s last line went, the line before it ends the list.
      if (b && gone[e]) {
        for (i = e; i > b && gone[i]; i--) ;
        sub(/\\$/, "", line[i])
      }
      for (i = 1; i <= n; i++) {
        if (gone[i]) continue
        if (line[i] ~ /^selected:[ \t]*[0-9]+[ \t]*$/ && match(line[i], /[0-9]+/)) {
          selected = substr(line[i], RSTART, RLENGTH) + 0
          moved = 0
          for (r = 1; r <= removed; r++) if (place[r] < selected) moved++
          line[i] = substr(line[i], 1, RSTART - 1) (selected - moved) substr(line[i], RSTART + RLENGTH)
        }
        print line[i]
      }
    }
    # The text after the last "\n" of a line (without its line break).
    function cur_last_piece(l,   m, p) {
      sub(/^programs:/, "", l)
      sub(/\\$/, "", l)
      m = split(l, p, /\\n/)
      return p[m]
    }' "$XSS"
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
    xss_edit remove >"$XSS.lumeria-tmp"
    if grep -qx "xscreensaver $XSS" "$LIST" && [ "$(cat "$XSS.lumeria-tmp")" = "$(xss_defaults)" ]; then
      rm -f "$XSS" "$XSS.lumeria-tmp"
    elif [ "$(xss_edit count)" != 0 ]; then
      chmod --reference="$XSS" "$XSS.lumeria-tmp" && mv "$XSS.lumeria-tmp" "$XSS"
    else
      rm -f "$XSS.lumeria-tmp"
    fi
  fi
  # Files first, then folders deepest first, each only when empty (Lumeria's
  # own log and settings keep its folder).
  grep '^file ' "$LIST" | cut -c6- | while IFS= read -r path; do rm -f -- "$path"; done
  # The link on PATH, unless something else has taken its name since.
  grep '^link ' "$LIST" | cut -c6- | while IFS= read -r path; do
    [ -L "$path" ] && [ "$(readlink -- "$path")" = "$PROGRAM" ] && rm -f -- "$path"
  done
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
  lumeria_install_deps "${LUMERIA_BUILD_PACKAGES[@]}" "${LUMERIA_INSTALL_PACKAGES[@]}"
  BUILD=$ROOT/build
  echo "Building Lumeria in $BUILD (the first build takes a few minutes)..."
  lumeria_configure "$BUILD"
  lumeria_build_programs "$BUILD"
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
put "$ROOT/app/lumeria.svg" "$FOLDER/lumeria.svg" 644
packs=0
for pack in "$BIN"/pack[0-9].pak; do
  [ -f "$pack" ] || continue
  put "$pack" "$FOLDER/$(basename "$pack")" 644
  packs=$((packs + 1))
done

# On PATH, and its manual page where man looks for it (XScreenSaver's
# "Documentation..." button runs "man lumeria").
make_folder "$(dirname "$LINK")"
if [ -L "$LINK" ] && [ "$(readlink -- "$LINK")" = "$PROGRAM" ]; then
  :
elif [ -e "$LINK" ] || [ -L "$LINK" ]; then
  echo "install.sh: $LINK is something else; leaving it alone" >&2
else
  ln -s -- "$PROGRAM" "$LINK"
  note "link $LINK"
fi
make_folder "$(dirname "$MANUAL")"
put "$ROOT/app/lumeria.6" "$MANUAL" 644
# Earlier installs kept the page in the program's folder.
[ -f "$LIST" ] && grep -qxF "file $FOLDER/lumeria.6" "$LIST" && rm -f "$FOLDER/lumeria.6"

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

# XScreenSaver: our entry after the last one in "programs:", so that no hack
# changes its place and "selected:" keeps naming the user's choice; every
# other line untouched. An entry that is there already, in whatever layout,
# stays as it is.
if [ ! -e "$XSS" ]; then
  if defaults=$(xss_defaults); then
    printf '%s\n' "$defaults" >"$XSS"
    note "xscreensaver $XSS"
  else
    echo "install.sh: XScreenSaver is not installed ($XSS_DEFAULTS is missing); no ~/.xscreensaver entry" >&2
  fi
elif ! grep -q '^programs:' "$XSS" && defaults=$(xss_defaults); then
  # Without a list of its own the file means XScreenSaver's: spelled out, so
  # that adding to it keeps the others.
  printf '%s\n' "$defaults" >>"$XSS"
fi
if [ -f "$XSS" ] && [ "$(xss_edit count)" = 0 ]; then
  xss_edit append >"$XSS.lumeria-tmp"
  chmod --reference="$XSS" "$XSS.lumeria-tmp"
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
echo "  command:        $LINK"
if command -v man >/dev/null 2>&1; then
  echo "  manual:         man lumeria ($MANUAL)"
else
  echo "  manual:         $MANUAL (man is not installed: install man-db to read it with man lumeria)"
fi
case ":$PATH:" in
  *":$(dirname "$LINK"):"*) ;;
  *) echo "$(dirname "$LINK") is not on PATH in this session: log in again, or run: export PATH=\"$(dirname "$LINK"):\$PATH\"" ;;
esac
