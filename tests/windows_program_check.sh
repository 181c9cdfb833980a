#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The shipped Windows program, as a user meets it: unzips the zip into a new
# Wine prefix, starts the program on a virtual X display, lists a small tree
# on drive C: with the keyboard and reads the text box through the
# clipboard; shows the failure box for a bad level; then installs with the
# installer (/S), starts the installed program and uninstalls it (/S). The
# program always starts through RESERVE (reserve-low-memory.exe), with the
# low 4 GiB of its address space taken, as 64-bit Windows places it.
# Usage: windows_program_check.sh ZIP SETUP RESERVE
set -euo pipefail
ZIP="$1"
SETUP="$2"
RESERVE="$3"
[[ -f $ZIP && -f $SETUP ]] || { echo "FAIL: $ZIP or $SETUP missing: run scripts/windows" >&2; exit 1; }
[[ -f $RESERVE ]] || { echo "FAIL: $RESERVE missing" >&2; exit 1; }
WORK="$(mktemp -d)"
export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all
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

# Prints the clipboard after Ctrl+A (when asked), Ctrl+C, line breaks as \n.
copied() {
  printf '' | xclip -selection clipboard
  [[ $1 == all ]] && keys ctrl+a
  keys ctrl+c
  sleep 0.5
  { xclip -o -selection clipboard 2>/dev/null || true; } | tr -d '\r'
}

window=$(start 'C:\zip\kelvorin-dunmarel\kelvorin-dunmarel.exe')

# The focus starts in the start folder, which shows C:\.
[[ $(copied all) == 'C:\' ]] || fail "the start folder does not show C:\\"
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
"$WINESERVER" -k

"$WINE" "Z:${SETUP//\//\\}" /S
INSTALLED="$DRIVE_C/Program Files/Kelvorin Dunmarel"
[[ -f $INSTALLED/kelvorin-dunmarel.exe && -f $INSTALLED/platforms/qwindows.dll ]] || fail "nothing installed"
[[ -f "$DRIVE_C/ProgramData/Microsoft/Windows/Start Menu/Programs/Kelvorin Dunmarel.lnk" ]] || fail "no Start menu entry"
"$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KelvorinDunmarel' /v UninstallString \
  >/dev/null 2>&1 || fail "no uninstaller registered"
echo "installed silently"
start 'C:\Program Files\Kelvorin Dunmarel\kelvorin-dunmarel.exe' >/dev/null
echo "the installed program started"
"$WINESERVER" -k

"$WINE" 'C:\Program Files\Kelvorin Dunmarel\uninstall.exe' /S
# The uninstaller runs from a copy of itself and returns at once.
for _ in $(seq 100); do
  [[ -e $INSTALLED ]] || break
  sleep 0.2
done
[[ ! -e $INSTALLED ]] || fail "left behind: $(find "$INSTALLED")"
"$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KelvorinDunmarel' >/dev/null 2>&1 \
  && fail "still registered"
echo "uninstalled silently"
