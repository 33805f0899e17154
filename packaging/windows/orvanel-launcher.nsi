; The player's setup program: installs the launcher for the current user
; (no administrator), updates an installed copy in place and removes it
; again, leaving the player's data unless asked otherwise.
;
; Built by packaging/windows/make-setup.sh, which passes:
;   OVK_VERSION      the version, e.g. 1.1.0 (the CMake project's)
;   OVK_STAGE        folder with orvanel-launcher.exe, WebView2Loader.dll and licenses\
;   OVK_OUTFILE      the setup program to write
;   OVK_ICON         the launcher's .ico
;   OVK_WINDOW_CLASS the class of the running launcher's window (its single-instance id)
;   OVK_INSTANCE     the name of the running launcher's single-instance object
; Every message box carries /SD, so a silent run (/S) never waits on one.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS Win10
; With signing on, the uninstaller is signed before it is packed.
!ifdef OVK_SIGN
  !uninstfinalize '"${OVK_SIGN}" "%1"'
!endif

!ifndef OVK_VERSION | OVK_STAGE | OVK_OUTFILE | OVK_ICON | OVK_WINDOW_CLASS | OVK_INSTANCE
  !error "make-setup.sh passes OVK_VERSION, OVK_STAGE, OVK_OUTFILE, OVK_ICON, OVK_WINDOW_CLASS and OVK_INSTANCE"
!endif

!define PRODUCT "Orvanel Launcher"
!define PUBLISHER "Orvanel Senmire"
!define EXE "orvanel-launcher.exe"
!define LOADER "WebView2Loader.dll"
!define UNINSTALLER "uninstall.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvanelLauncher"
; The WebView2 runtime's client id (Evergreen); its "pv" is the installed version.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT}"
OutFile "${OVK_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An update goes where the last install went.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${OVK_VERSION}"
ShowInstDetails hide
ShowUninstDetails hide

VIProductVersion "${OVK_VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${OVK_VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${OVK_VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "2026 ${PUBLISHER}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define MUI_ICON "${OVK_ICON}"
!define MUI_UNICON "${OVK_ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The finish page offers the desktop shortcut (a silent install never sees
; the page, so it gets none) and a first start.
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "$(OvkRunNow)"
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(OvkDesktopShortcut)"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION CreateDesktopShortcut
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Indonesian"
!include "${__FILEDIR__}\strings-id.nsh"

Var RemoveSettings

; ---------------------------------------------------------------------------
; The running launcher: its window answers WM_CLOSE and the process gives up
; its single-instance object last, so the object's absence means it is gone.

; Pushes 1 when a launcher of this user session is running, else 0.
!macro OVK_LAUNCHER_RUNNING_FN un
Function ${un}LauncherRunning
  Push $0
  Push $1
  FindWindow $0 "${OVK_WINDOW_CLASS}"
  ${If} $0 <> 0
    StrCpy $1 1
  ${Else}
    ; Any object of that name counts, whatever its kind: OpenMutexW fails
    ; with ERROR_FILE_NOT_FOUND (2) only when there is none.
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${OVK_INSTANCE}") p .r0 ?e'
    Pop $1
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
      StrCpy $1 1
    ${ElseIf} $1 = 2
      StrCpy $1 0
    ${Else}
      StrCpy $1 1
    ${EndIf}
  ${EndIf}
  Exch $1
  Exch
  Pop $0
FunctionEnd

; Asks a running launcher to close and waits for it (about ten seconds per
; try); the player may try again or give up, a silent run gives up.
Function ${un}CloseLauncher
  Push $0
  Push $1
  retry:
  FindWindow $0 "${OVK_WINDOW_CLASS}"
  ${If} $0 <> 0
    DetailPrint "$(OvkClosing)"
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
  ${EndIf}
  StrCpy $1 0
  ${Do}
    Call ${un}LauncherRunning
    Pop $0
    ${IfThen} $0 = 0 ${|} ${Break} ${|}
    IntOp $1 $1 + 1
    ${IfThen} $1 >= 40 ${|} ${Break} ${|}
    Sleep 250
  ${Loop}
  ${If} $0 <> 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(OvkStillRunning)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 3
    Abort "$(OvkStillRunning)"
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro OVK_LAUNCHER_RUNNING_FN ""
!insertmacro OVK_LAUNCHER_RUNNING_FN "un."

; Checks that no program still holds one of our files ($0 = path): a file
; that cannot be opened exclusively for writing is reported and the setup
; stops before it has replaced anything.
Function CheckNotHeld
  Push $1
  Push $2
  ${If} ${FileExists} "$0"
    ; GENERIC_WRITE | DELETE, no sharing, OPEN_EXISTING
    System::Call 'kernel32::CreateFileW(w r0, i 0x40010000, i 0, p 0, i 3, i 0x80, p 0) p .r1 ?e'
    Pop $2
    ${If} $1 P= -1
      MessageBox MB_OK|MB_ICONSTOP "$(OvkFileHeld)$\r$\n$0" /SD IDOK
      SetErrorLevel 4
      Abort "$(OvkFileHeld) $0"
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd

; Puts $INSTDIR\$0.new in the place of $INSTDIR\$0 in one step.
Function ReplaceFile
  Push $1
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\$0.new", w "$INSTDIR\$0", i 0x9) i .r1'
  ${If} $1 = 0
    Delete "$INSTDIR\${LOADER}.new"
    Delete "$INSTDIR\${EXE}.new"
    MessageBox MB_OK|MB_ICONSTOP "$(OvkFileHeld)$\r$\n$INSTDIR\$0" /SD IDOK
    SetErrorLevel 4
    Abort "$(OvkFileHeld) $INSTDIR\$0"
  ${EndIf}
  Pop $1
FunctionEnd

; Tells the player when the WebView2 runtime is missing: the launcher offers
; to install it at its first start. Both the machine-wide and the per-user
; install count.
Function CheckWebView2
  Push $0
  SetRegView 64
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    DetailPrint "$(OvkNoWebView2)"
    MessageBox MB_OK|MB_ICONINFORMATION "$(OvkNoWebView2)" /SD IDOK
  ${Else}
    DetailPrint "WebView2 $0"
  ${EndIf}
  Pop $0
FunctionEnd

Function CreateDesktopShortcut
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
FunctionEnd

Function .onInit
  SetShellVarContext current
  SetRegView 64
FunctionEnd

Section "-${PRODUCT}"
  Call CloseLauncher
  StrCpy $0 "$INSTDIR\${EXE}"
  Call CheckNotHeld
  StrCpy $0 "$INSTDIR\${LOADER}"
  Call CheckNotHeld

  ; The program files arrive under new names first and then take the old
  ; ones' places, each in one rename.
  SetOutPath "$INSTDIR"
  File "/oname=${LOADER}.new" "${OVK_STAGE}\${LOADER}"
  File "/oname=${EXE}.new" "${OVK_STAGE}\${EXE}"
  StrCpy $0 "${LOADER}"
  Call ReplaceFile
  StrCpy $0 "${EXE}"
  Call ReplaceFile
  SetOutPath "$INSTDIR\licenses"
  File /r "${OVK_STAGE}\licenses\*.*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${OVK_VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" "$0"

  Call CheckWebView2
SectionEnd

; ---------------------------------------------------------------------------
; Removal. Nothing outside the install folder and the two data folders is
; touched, and no link or junction is followed: a folder that is a reparse
; point loses only the link itself.

; Removes the folder $0 and what it holds without following any reparse
; point below it.
Function un.RemoveTree
  Push $1
  Push $2
  Push $3
  Push $4
  System::Call 'kernel32::GetFileAttributesW(w r0) i .r1'
  ${If} $1 = -1
    Goto done
  ${EndIf}
  IntOp $2 $1 & 0x400
  ${If} $2 <> 0
    ; A link: the link goes, its target stays. RemoveDirectoryW takes a
    ; junction away; otherwise the link itself, opened as a reparse point,
    ; is deleted on close.
    System::Call 'kernel32::RemoveDirectoryW(w r0) i .r2'
    ${If} $2 = 0
      ; DELETE; share all; OPEN_EXISTING; OPEN_REPARSE_POINT | BACKUP_SEMANTICS | DELETE_ON_CLOSE
      System::Call 'kernel32::CreateFileW(w r0, i 0x10000, i 7, p 0, i 3, i 0x06200000, p 0) p .r2'
      ${If} $2 P<> -1
        System::Call 'kernel32::CloseHandle(p r2)'
      ${EndIf}
    ${EndIf}
    Goto done
  ${EndIf}
  IntOp $2 $1 & 0x10
  ${If} $2 = 0
    Delete "$0"
    Goto done
  ${EndIf}
  FindFirst $3 $4 "$0\*"
  ${DoWhile} $4 != ""
    ${If} $4 != "."
    ${AndIf} $4 != ".."
      Push $0
      StrCpy $0 "$0\$4"
      Call un.RemoveTree
      Pop $0
    ${EndIf}
    FindNext $3 $4
  ${Loop}
  FindClose $3
  RMDir "$0"
  done:
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

Function un.onInit
  SetShellVarContext current
  SetRegView 64
  StrCpy $RemoveSettings 0
  ; /RemoveSettings on the command line removes the data in a silent run
  ; too; without it a silent run keeps the data.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/RemoveSettings" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveSettings 1
  ${EndIf}
FunctionEnd

Section "-un.${PRODUCT}"
  Call un.CloseLauncher
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  ; Only what the setup put there: a folder the player chose may hold
  ; other things, which stay, and so does the folder then.
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\${LOADER}"
  StrCpy $0 "$INSTDIR\licenses"
  Call un.RemoveTree
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd

Section /o "un.$(OvkRemoveSettings)" SecRemoveSettings
  StrCpy $RemoveSettings 1
SectionEnd

Section "-un.settings"
  ${If} $RemoveSettings = 1
    StrCpy $0 "$APPDATA\ovk-launcher"
    Call un.RemoveTree
    StrCpy $0 "$LOCALAPPDATA\OrvanelLauncher"
    Call un.RemoveTree
  ${EndIf}
SectionEnd
