; The Vantrel installer: a per-user install into the local application-data folder, without
; elevation, with a Start-menu entry and an uninstaller. Built by make-dist.sh:
;   makensis -DVERSION=x.y.z -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe>
;            [-DICON=<vantrel.ico>] [-DSIGN=<command that signs the file given as its argument>]
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be defined"
!endif

!define APP "Vantrel"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The value names under the Run key that start the program at login: the legacy one and the GUI
; toolkit's own (named after the application identifier, "Vantrel" while it has none).
!define AUTOSTART_VALUES "Vantrel"
; The main program's hidden window; it takes WM_ENDSESSION as an orderly quit.
!define WINDOW_CLASS "VantrelGuiApp:Vantrel"

!ifdef SIGN
  !finalize '"${SIGN}" "%1"'
  !uninstfinalize '"${SIGN}" "%1"'
!endif

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${APP}"
VIAddVersionKey /LANG=0 "FileDescription" "${APP} 安装程序"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 the Vantrel authors"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_FINISHPAGE_RUN "$INSTDIR\Vantrel.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; Ends a running Vantrel before its files are replaced or removed. First in order: the program's
; window hears WM_ENDSESSION, the program quits as from its tray and writes its clean-quit marker, and
; the supervisor, finding the marker, ends by itself. Whatever still runs after that is ended by force,
; the supervisor first so that it cannot restart the program.
!macro QUIT_RUNNING un
Function ${un}QuitRunning
  FindWindow $0 "${WINDOW_CLASS}"
  ${If} $0 <> 0
    SendMessage $0 ${WM_QUERYENDSESSION} 0 0 $1 /TIMEOUT=5000
    SendMessage $0 ${WM_ENDSESSION} 1 0 $1 /TIMEOUT=5000
    StrCpy $1 0
    ${Do}
      Sleep 200
      IntOp $1 $1 + 1
      FindWindow $0 "${WINDOW_CLASS}"
      ${If} $0 = 0
      ${OrIf} $1 >= 50
        ${ExitDo}
      ${EndIf}
    ${Loop}
    ; The supervisor finds the marker as the program ends; give it a moment to go.
    Sleep 3000
  ${EndIf}
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM watchdog.exe'
  Pop $0
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM Vantrel.exe'
  Pop $0
FunctionEnd
!macroend
!insertmacro QUIT_RUNNING ""
!insertmacro QUIT_RUNNING "un."

Section "Vantrel"
  Call QuitRunning
  SetOutPath "$INSTDIR"
  File "${STAGE}\Vantrel.exe"
  File "${STAGE}\watchdog.exe"
  File "${STAGE}\README.md"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\Vantrel.exe" "" "$INSTDIR\Vantrel.exe" 0

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${APP}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\Vantrel.exe"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

; Removes the program, its Start-menu entry, its Run values and its logs. The user's settings
; ("config.json" and its backup) stay unless the user asks for them to go: a question in the dialog,
; "/PURGE" on the command line of a silent uninstall.
Section "Uninstall"
  Call un.QuitRunning
  Delete "$INSTDIR\Vantrel.exe"
  Delete "$INSTDIR\watchdog.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APP}.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${AUTOSTART_VALUES}"
  DeleteRegKey HKCU "${UNINST_KEY}"

  RMDir /r "$LOCALAPPDATA\${APP}\logs"
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/PURGE" $1
  ${If} ${Errors}
    MessageBox MB_YESNO|MB_ICONQUESTION "是否同时删除您的设置（config.json）？" /SD IDNO IDNO keep
  ${EndIf}
  Delete "$LOCALAPPDATA\${APP}\config.json"
  Delete "$LOCALAPPDATA\${APP}\config.json.bak"
  keep:
  RMDir "$LOCALAPPDATA\${APP}"
SectionEnd
