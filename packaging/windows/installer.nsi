; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer: the program's folder into Program Files, a Start
; menu entry, and an uninstaller listed in "Apps and features". /S runs the
; installer or the uninstaller without a question. Installed over an earlier
; version, it first runs that version's uninstaller, so that no file of the
; old one stays behind and one entry stays listed. Neither runs while the
; program does. The quiet uninstall registered runs the uninstaller where it
; lies, so that whoever runs it gets its true exit code (2 while the program
; runs, 0 once removed); it then leaves the removal of its own file and of
; the folders the installer made, once they are empty, to a hidden command
; that waits for it to end. packaging/windows/make-installer passes VERSION,
; FOLDER (the program's folder), FILES (the uninstaller's list of what to
; remove), ICON and OUTFILE.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Kelvorin Dunmarel"
!define PROGRAM "kelvorin-dunmarel.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KelvorinDunmarel"
; The mark the program holds while it runs (app/Startup.cpp).
!define RUNNING_MARK "KelvorinDunmarelRunning"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1034 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1034 "CompanyName" "Kelvorin"
VIAddVersionKey /LANG=1034 "FileDescription" "Instalador de ${PRODUCT}"
VIAddVersionKey /LANG=1034 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1034 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1034 "LegalCopyright" "Kelvorin; GPL-3.0-or-later"

; The finish page offers no "run": the installer runs with the
; administrator's rights, and so would the program it started.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_LICENSE "${FOLDER}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

; Waits while the program runs: asks to close it and try again, or to give
; up, which ends the installer or uninstaller with exit code 2 and nothing
; changed. Run silently, it gives up at once.
!macro WAIT_UNTIL_NOT_RUNNING
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MARK}") p .r0'
    ${If} $0 P= 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} está abierto. Ciérrelo y pulse Reintentar, o pulse Cancelar para salir." \
      /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
!macroend

Function .onInit
  SetRegView 64
  !insertmacro WAIT_UNTIL_NOT_RUNNING
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro WAIT_UNTIL_NOT_RUNNING
FunctionEnd

; Sets $R0 to the outermost folder the installer is to make for $INSTDIR,
; or to "" when $INSTDIR is there already. Installed again where the version
; before was, it is the one that version made.
Function OutermostFolderToMake
  StrCpy $R0 ""
  StrCpy $1 "$INSTDIR"
  ${Do}
    ${If} ${FileExists} "$1\*.*"
      ${Break}
    ${EndIf}
    StrCpy $R0 "$1"
    ${GetParent} "$1" $1
  ${LoopUntil} $1 == ""
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == ""
  ${AndIf} $0 == "$INSTDIR"
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "OutermostFolderMade"
  ${EndIf}
FunctionEnd

; Runs the uninstaller of the version installed before, where it lies, and
; waits for it: it removes that version's files, its Start menu entry and its
; entry in "Apps and features". Where the new version goes into the same
; folder, /UPDATE keeps that folder and its own file, which go here.
Function RemoveEarlierVersion
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    StrCpy $1 ""
    ${If} $0 == "$INSTDIR"
      StrCpy $1 "/UPDATE "
    ${EndIf}
    ExecWait '"$0\uninstall.exe" /S $1_?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}
FunctionEnd

Section
  SetShellVarContext all
  Call OutermostFolderToMake
  Call RemoveEarlierVersion
  SetOutPath "$INSTDIR"
  File /r "${FOLDER}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kelvorin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "OutermostFolderMade" $R0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Sets $R0 to the outermost folder the installer made for $INSTDIR, or to
; $INSTDIR itself when it made none above it.
Function un.OutermostFolderMade
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "OutermostFolderMade"
  StrLen $0 $R0
  StrCpy $1 "$INSTDIR" $0
  StrCpy $2 "$INSTDIR" 1 $0
  ${If} $R0 == ""
  ${OrIf} $1 != $R0
  ${OrIf} $2 != "\"
    StrCpy $R0 "$INSTDIR"
  ${EndIf}
FunctionEnd

; Removes $INSTDIR and each folder above it up to $R0, those that are empty.
Function un.RemoveFoldersNow
  StrCpy $1 "$INSTDIR"
  ${Do}
    RMDir "$1"
    ${If} $1 == $R0
      ${Break}
    ${EndIf}
    ${GetParent} "$1" $1
  ${LoopUntil} $1 == ""
FunctionEnd

; Starts a hidden command that waits for this uninstaller to end, then
; removes its file, $INSTDIR and each folder above it up to $R0, those that
; are empty; it gives up after half a minute. A folder whose name holds '%',
; which the command would expand, is left to the next restart instead.
Function un.RemoveFoldersAfterExit
  StrCpy $5 0
  ${Do}
    StrCpy $6 "$INSTDIR" 1 $5
    ${If} $6 == "%"
      Delete /REBOOTOK "$INSTDIR\uninstall.exe"
      RMDir /REBOOTOK "$INSTDIR"
      Return
    ${EndIf}
    IntOp $5 $5 + 1
  ${LoopUntil} $6 == ""
  StrCpy $2 '/C (for /L %i in (1,1,30) do @if exist "$INSTDIR\uninstall.exe" ("$SYSDIR\ping.exe" -n 2 127.0.0.1 >nul & del /f /q "$INSTDIR\uninstall.exe"))'
  StrCpy $1 "$INSTDIR"
  ${Do}
    StrCpy $2 '$2 & rmdir "$1" 2>nul'
    ${If} $1 == $R0
      ${Break}
    ${EndIf}
    ${GetParent} "$1" $1
  ${LoopUntil} $1 == ""
  ; The command starts in the folder this one is in, which it could then
  ; not remove.
  SetOutPath "$TEMP"
  ExecShell "" "$SYSDIR\cmd.exe" '$2' SW_HIDE
FunctionEnd

; Removes only what the installer put in place, so that a folder chosen by
; hand keeps whatever else it holds, and the folders the installer made for
; it once they are empty.
Section "Uninstall"
  SetShellVarContext all
  Call un.OutermostFolderMade
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !include "${FILES}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${GetParameters} $3
  ${GetOptions} $3 "/UPDATE" $4
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  ${If} $EXEDIR == "$INSTDIR"
    Call un.RemoveFoldersAfterExit
  ${Else}
    Delete "$INSTDIR\uninstall.exe"
    Call un.RemoveFoldersNow
  ${EndIf}
SectionEnd
