#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The shipped Windows program, as a user meets it: unzips the zip into a new
# Wine prefix, starts the program on a virtual X display, chooses a folder
# with the system's folder chooser and cancels it once, lists a small tree
# on drive C: with the keyboard and reads the text box through the
# clipboard; shows the failure box for a bad level, and finds no key or
# value of the program's or of Qt's added to the registry by all that; then
# installs with the installer (/S), starts the installed program and
# uninstalls it through the registered quiet uninstall, with the program
# running and not, and from folders the installer made. The
# program always starts through RESERVE (reserve-low-memory.exe), with the
# low 4 GiB of its address space taken, as 64-bit Windows places it.
# Usage: windows_program_check.sh ZIP SETUP RESERVE VERSION
# (VERSION: the version ZIP and SETUP are of, as the build gives it.)
set -euo pipefail
ZIP="$1"
SETUP="$2"
RESERVE="$3"
VERSION="$4"
EARLIER=0.0.0.1  # earlier than any version
[[ -f $ZIP && -f $SETUP ]] || { echo "FAIL: $ZIP or $SETUP missing: run scripts/windows" >&2; exit 1; }
[[ -f $RESERVE ]] || { echo "FAIL: $RESERVE missing" >&2; exit 1; }
WORK="$(mktemp -d)"
# Wine makes no menu entries of its own in the home folder for the Start
# menu entry.
export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

fail() { echo "FAIL: $*" >&2; exit 1; }

cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  [[ -n ${XVFB:-} ]] && kill "$XVFB" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# A display of our own; Xvfb picks a free number and writes it to fd 3.
mkfifo "$WORK/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB=$!
read -r -t 10 number <"$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$number"

"$WINE" wineboot -i >/dev/null 2>&1
DRIVE_C="$WINEPREFIX/drive_c"
[[ -d $DRIVE_C ]] || fail "no Wine prefix"

mkdir -p "$DRIVE_C/zip"
unzip -q "$ZIP" -d "$DRIVE_C/zip"
TREE="$DRIVE_C/arbol"
mkdir -p "$TREE/sub/deep" "$TREE/dot" "$TREE/dot."
touch "$TREE/a.txt" "$TREE/sub/b.txt" "$TREE/sub/deep/c.txt" "$TREE/dot/en-dot.txt" "$TREE/dot./en-dot-punto.txt"
ln -s .. "$TREE/sub/bucle"

# Starts PROGRAM (a Windows path), gives its window the focus once it is on
# screen, and prints the window's id.
start() {
  "$WINE" "$RESERVE" "$1" >/dev/null 2>&1 &
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Kelvorin Dunmarel$' 2>/dev/null | head -1 || true)
    [[ -n $window ]] && xdotool windowfocus --sync "$window" 2>/dev/null && break
    window=""
    sleep 0.2
  done
  [[ -n $window ]] || fail "the window of $1 did not appear"
  echo "$window"
}

# Presses the keys in the focused window.
keys() { xdotool key --delay 30 "$@"; }

# Waits until a window titled TITLE is on screen (or, with "gone", no
# longer) and prints its id.
await_window() {
  local title="$1" state="${2:-shown}" found
  for _ in $(seq 100); do
    found=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)
    if [[ $state == shown && -n $found ]]; then echo "$found"; return; fi
    if [[ $state == gone && -z $found ]]; then return; fi
    sleep 0.2
  done
  fail "the window \"$title\" is not $state"
}

# Prints the registry's HKCU and HKLM as text, one line each.
registry() {
  local key
  for key in HKCU HKLM; do
    "$WINE" reg export "$key" "$WORK/$key.reg" /y >/dev/null 2>&1 || fail "cannot export $key"
    iconv -f UTF-16 -t UTF-8 "$WORK/$key.reg" | tr -d '\r'
  done
}

# Prints the lines of its input that are the program's or Qt's.
ours() { grep -i -E 'kelvorin|qtproject|qt-project' || true; }

# Prints the clipboard after Ctrl+A (when asked), Ctrl+C, line breaks as \n.
copied() {
  printf '' | xclip -selection clipboard
  [[ $1 == all ]] && keys ctrl+a
  keys ctrl+c
  sleep 0.5
  { xclip -o -selection clipboard 2>/dev/null || true; } | tr -d '\r'
}

registry >"$WORK/before.txt"
window=$(start 'C:\zip\kelvorin-dunmarel\kelvorin-dunmarel.exe')

# The focus starts in the start folder, which shows C:\.
[[ $(copied all) == 'C:\' ]] || fail "the start folder does not show C:\\"
xdotool type --delay 20 'C:\arbol'

# "..." opens the system's chooser at the folder typed; choosing sub puts
# it, with its \, into the start folder, and Cancel leaves that as it is.
keys Tab Tab Tab Tab Tab space                         # to "..."
chooser=$(await_window 'Seleccionar carpeta')
xdotool windowfocus --sync "$chooser"
xdotool type --delay 20 'sub'
keys alt+o
await_window 'Seleccionar carpeta' gone
xdotool windowfocus --sync "$window"
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab  # back to the start folder
[[ $(copied all) == 'C:\arbol\sub\' ]] || fail "the folder chosen is not in the start folder"
keys Tab Tab Tab Tab Tab space
chooser=$(await_window 'Seleccionar carpeta')
xdotool windowfocus --sync "$chooser"
keys Escape
await_window 'Seleccionar carpeta' gone
xdotool windowfocus --sync "$window"
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
[[ $(copied all) == 'C:\arbol\sub\' ]] || fail "cancelling the chooser changed the start folder"
echo "chose a folder with the system's chooser, and cancelled it"
xdotool type --delay 20 'C:\arbol'
keys Tab Tab Tab Tab ctrl+a                            # to Nivel
xdotool type --delay 20 '0'
keys Tab Tab Tab Tab Tab space                         # to Buscar
sleep 2
keys Tab Tab Tab Tab Tab                               # to the text box
expected='C:\arbol\a.txt
C:\arbol\dot.\en-dot-punto.txt
C:\arbol\dot\en-dot.txt
C:\arbol\sub\b.txt
C:\arbol\sub\deep\c.txt'
listed="$(copied all | sort)"
[[ $listed == "$expected" ]] || fail "the text box holds:"$'\n'"$listed"
echo "listed the tree on drive C: exactly"

keys Tab Tab Tab Tab Tab Tab ctrl+a                    # back to Nivel
xdotool type --delay 20 'abc'
keys Tab Tab Tab Tab Tab space                         # Buscar
sleep 1.5
box="$(copied box)"
[[ $box == *"'abc' is not a valid integer value."* && $box == *Aceptar* ]] || fail "no failure box: $box"
keys Return
echo "showed the failure box"
added="$(registry | grep -v -x -F -f "$WORK/before.txt" || true)"
written="$(ours <<<"$added")"
[[ -z $written ]] || fail "the session wrote to the registry:"$'\n'"$written"
echo "the session added no key or value of the program's or of Qt's to the registry ($(grep -c . <<<"$added" || true) lines of the system's own)"
"$WINESERVER" -k

# An earlier version, built here from the zip's folder with a file the new
# one does not have, installed through the installer's pages by keyboard.
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$WORK/earlier"
cp -r "$DRIVE_C/zip/kelvorin-dunmarel" "$WORK/earlier/"
touch "$WORK/earlier/kelvorin-dunmarel/solo-en-la-anterior.txt"
bash "$HERE/../packaging/windows/make-installer" "$WORK/earlier/kelvorin-dunmarel" "$EARLIER" "$WORK/earlier-setup.exe" \
  >/dev/null
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KelvorinDunmarel'
INSTALLED="$DRIVE_C/Program Files/Kelvorin Dunmarel"
SHORTCUT="$DRIVE_C/ProgramData/Microsoft/Windows/Start Menu/Programs/Kelvorin Dunmarel.lnk"
value() { "$WINE" reg query "$KEY" /v "$1" 2>/dev/null | tr -d '\r' | awk -v name="$1" '$1 == name { print $3 }'; }

"$WINE" "Z:${WORK//\//\\}\\earlier-setup.exe" >/dev/null 2>&1 &
installer=$!
for page in license folder finish; do
  setup=$(await_window 'Instalación de Kelvorin Dunmarel *')
  xdotool windowfocus --sync "$setup"
  keys Return
  [[ $page == folder ]] && sleep 3  # the files going in
  sleep 1
done
wait "$installer" || fail "the earlier version's installer failed"
[[ -f $INSTALLED/solo-en-la-anterior.txt && $(value DisplayVersion) == "$EARLIER" ]] || fail "the earlier version is not installed"
sleep 3
[[ -z $(xdotool search --onlyvisible --name '^Kelvorin Dunmarel$' 2>/dev/null || true) ]] \
  || fail "the finish page started the program"
echo "installed an earlier version through its pages; the finish page started nothing"

# Over a running program the installer changes nothing and says so; run
# silently, it ends with exit code 2.
start 'C:\Program Files\Kelvorin Dunmarel\kelvorin-dunmarel.exe' >/dev/null
status=0
"$WINE" "Z:${SETUP//\//\\}" /S || status=$?
[[ $status == 2 && $(value DisplayVersion) == "$EARLIER" ]] || fail "installed over the running program (exit $status)"
echo "refused to install while the program runs"
"$WINESERVER" -k

"$WINE" "Z:${SETUP//\//\\}" /S
[[ -f $INSTALLED/kelvorin-dunmarel.exe && -f $INSTALLED/platforms/qwindows.dll ]] || fail "nothing installed"
[[ ! -e $INSTALLED/solo-en-la-anterior.txt ]] || fail "the earlier version's file stayed behind"
[[ -f $SHORTCUT ]] || fail "no Start menu entry"
[[ $(value DisplayVersion) == "$VERSION" && -n $(value UninstallString) ]] || fail "no uninstaller registered"
size=$(( $(value EstimatedSize) ))
(( size * 1024 >= $(du -s -B1 --apparent-size "$INSTALLED" | cut -f1) * 9 / 10 )) || fail "EstimatedSize $size KiB is short"
entries=$("$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' | grep -c -i kelvorin || true)
[[ $entries == 1 ]] || fail "$entries entries in Apps and features"
echo "installed silently over the earlier version: its file removed, one entry, EstimatedSize $size KiB"
start 'C:\Program Files\Kelvorin Dunmarel\kelvorin-dunmarel.exe' >/dev/null
echo "the installed program started"
"$WINESERVER" -k

# Runs a Windows command line as it stands, through a batch file, as a
# management tool runs a registered command, and returns its exit code.
run_line() {
  printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$1" >"$DRIVE_C/line.bat"
  local status=0
  "$WINE" cmd /c 'C:\line.bat' || status=$?
  rm -f "$DRIVE_C/line.bat"
  return "$status"
}
quiet_uninstall() {
  run_line "$("$WINE" reg query "$KEY" /v QuietUninstallString | tr -d '\r' | sed -n 's/^ *QuietUninstallString *REG_SZ *//p')"
}
# Waits up to 20 s for PATH to go: the uninstaller's own file and the
# folders holding it go once it has ended.
gone() {
  for _ in $(seq 100); do
    [[ -e $1 ]] || return 0
    sleep 0.2
  done
  return 1
}

# The registered quiet uninstall ends with its true result: 2 and nothing
# removed while the program runs, 0 and nothing left once it does not.
start 'C:\Program Files\Kelvorin Dunmarel\kelvorin-dunmarel.exe' >/dev/null
status=0
quiet_uninstall || status=$?
[[ $status == 2 && -f $INSTALLED/kelvorin-dunmarel.exe && -f $INSTALLED/uninstall.exe && -f $SHORTCUT ]] \
  || fail "the quiet uninstall over the running program ended with $status"
[[ $(value DisplayVersion) == "$VERSION" ]] || fail "the quiet uninstall over the running program removed its entry"
echo "the registered quiet uninstall refused while the program runs: exit code 2, nothing removed"
"$WINESERVER" -k
status=0
quiet_uninstall || status=$?
[[ $status == 0 ]] || fail "the quiet uninstall ended with $status"
gone "$INSTALLED" || fail "left behind: $(find "$INSTALLED")"
[[ ! -e $SHORTCUT ]] || fail "the Start menu entry stayed"
left="$(registry | ours)"
[[ -z $left ]] || fail "left in the registry:"$'\n'"$left"
echo "the registered quiet uninstall: exit code 0, no file, Start menu entry or registry key of the program's left"

# Installed into folders it makes several levels below one of the user's,
# and installed there again, it removes all it made and nothing of the
# user's.
DEEP='C:\arbol\nivel uno\nivel dos\Kelvorin Dunmarel'
run_line "\"Z:${SETUP//\//\\}\" /S /D=$DEEP" || fail "the installer into $DEEP failed"
run_line "\"Z:${SETUP//\//\\}\" /S" || fail "the installer over $DEEP failed"
[[ -f "$TREE/nivel uno/nivel dos/Kelvorin Dunmarel/uninstall.exe" ]] || fail "not installed into $DEEP"
tree_before="$(find "$TREE" -not -path "$TREE/nivel uno*" | sort)"
status=0
quiet_uninstall || status=$?
[[ $status == 0 ]] || fail "the quiet uninstall from $DEEP ended with $status"
gone "$TREE/nivel uno" || fail "left behind: $(find "$TREE/nivel uno")"
[[ $(find "$TREE" | sort) == "$tree_before" ]] || fail "the uninstaller touched the user's folder"
echo "installed twice into folders it made below the user's; the quiet uninstall left none of them and all of the user's"
