; VantrelProServerSetup.exe: installs Vantrel Pro Server for every user of the PC.
;
; Given by the build (makensis -D...):
;   VERSION_HEADER  the build's VantrelVersion.h, from which VERSION (x.y.z) and PUBLISHER are read
;   SERVER_EXE  the built VantrelProServer.exe
;   OUTFILE     the setup program to write
;   EXIT_ID     command id of the tray menu's Exit item
;
; Command line: /S silent, /D=<folder> install folder. The uninstaller also takes /REMOVESETTINGS
; (silent equivalent of ticking "Remove settings").
;
; An upgrade asks a running server to exit through its own Exit command, waits until its
; single-instance mutex is gone, replaces the program and starts it again. The settings folder
; (C:\ProgramData\Quorvik\VantrelQXServer) is only ever removed by the uninstaller, and only when
; asked to.

Unicode true
Target amd64-unicode
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define PRODUCT "Vantrel Pro Server"
!searchparse /file "${VERSION_HEADER}" `#define VANTREL_VERSION "` VERSION `"`
!searchparse /file "${VERSION_HEADER}" `#define VANTREL_PUBLISHER "` PUBLISHER `"`
!define PROGRAM "VantrelProServer.exe"
!define UNINSTALLER "Uninstall.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VantrelProServer"
; The running server: its single-instance mutex and its hidden main window.
!define SERVER_MUTEX "VantrelQX2013"
!define MAIN_CLASS "TfrmServerMain"
!define MAIN_TITLE "Vantrel QX Server"
; Shell links: the Start menu entry, and the start-up link that the server's Properties dialog
; ("Start with Windows") creates and removes under the same name.
!define STARTUP_LINK "$SMSTARTUP\${PRODUCT}.lnk"
!define MENU_LINK "$SMPROGRAMS\${PRODUCT}.lnk"
; Inbound rule for the program on any TCP port: the remote-method port (330 unless changed in the
; settings) and the HTTP port 8888; on private and domain networks, from the local subnet only.
!define FIREWALL_RULE "${PRODUCT}"
; The server's settings folder (machine-wide application data; SetShellVarContext all).
!define SETTINGS_DIR "$APPDATA\Quorvik\VantrelQXServer"
; Seconds to wait for a running server to exit before asking the user.
!define EXIT_WAIT_TENTHS 300

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINST_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Var ServerWasRunning

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT} on this computer.$\r$\n$\r$\nWhen ${MAIN_TITLE} is running, Setup asks it to exit, replaces it and starts it again. Its settings, approved devices and custom commands are kept.$\r$\n$\r$\nClick Next to continue."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartServer
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT} now"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Asks a running server to exit through its tray menu's Exit command and waits until its mutex is
; gone. Sets $ServerWasRunning. Never ends the process by force: when the server does not exit,
; the user is asked to close it (silent mode: the setup stops with an error).
!macro DEFINE_CLOSE_RUNNING_SERVER prefix
Function ${prefix}CloseRunningServer
  StrCpy $ServerWasRunning 0
  StrCpy $2 0 ; the window last asked to exit
retry:
  StrCpy $3 0
wait:
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${SERVER_MUTEX}") p.r0'
  StrCmp $0 0 gone
  System::Call 'kernel32::CloseHandle(p r0)'
  StrCpy $ServerWasRunning 1
  FindWindow $1 "${MAIN_CLASS}" "${MAIN_TITLE}"
  ${If} $1 != 0
  ${AndIf} $1 != $2
    DetailPrint "Asking ${MAIN_TITLE} to exit"
    System::Call 'user32::PostMessageW(p r1, i ${WM_COMMAND}, p ${EXIT_ID}, p 0)'
    StrCpy $2 $1
  ${EndIf}
  Sleep 100
  IntOp $3 $3 + 1
  IntCmp $3 ${EXIT_WAIT_TENTHS} 0 wait 0
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
    "${MAIN_TITLE} is still running.$\r$\n$\r$\nChoose Exit in its menu in the notification area, then Retry." \
    /SD IDCANCEL IDRETRY retry
  DetailPrint "${MAIN_TITLE} did not exit"
  SetErrorLevel 3
  Abort "${MAIN_TITLE} is still running"
gone:
  ${If} $ServerWasRunning = 1
    DetailPrint "${MAIN_TITLE} has exited"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_CLOSE_RUNNING_SERVER ""
!insertmacro DEFINE_CLOSE_RUNNING_SERVER "un."

; Runs a system tool (netsh, icacls) with the given arguments, hidden; its answer goes to the details.
!macro SYSTEM_TOOL tool args
  DetailPrint `${tool} ${args}`
  nsExec::ExecToLog '"$SYSDIR\${tool}.exe" ${args}'
  Pop $0
!macroend

; The owner and access list of the settings folder and the maker's folder (see SecProgram), set
; through the Windows security functions, the owner read back. Aborts the setup when they cannot
; be set.
!define SE_FILE_OBJECT 1
!define OWNER_SECURITY_INFORMATION 1
; OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION
!define OWNER_AND_OWN_DACL 0x80000005
!define ADMINISTRATORS_SID "S-1-5-32-544"
; Modify: read, write, execute and delete, but not the access list or the owner.
!define MODIFY_RIGHTS 0x1301bf

Function SecureSettingsFolders
  ; The installing user: the user of this process's token.
  System::Call 'kernel32::GetCurrentProcess() p .r1'
  System::Call 'advapi32::OpenProcessToken(p r1, i 8, *p .r2) i .r0'
  ${If} $0 = 0
    Abort "The setup cannot read its own user account"
  ${EndIf}
  System::Alloc 1024
  Pop $3
  System::Call 'advapi32::GetTokenInformation(p r2, i 1, p r3, i 1024, *i .r4) i .r0'
  System::Call 'kernel32::CloseHandle(p r2)'
  StrCpy $6 ""
  ${If} $0 <> 0
    System::Call '*$3(p .r5)'
    System::Call 'advapi32::ConvertSidToStringSidW(p r5, *w .r6) i .r0'
  ${EndIf}
  System::Free $3
  StrCpy $9 $6 4
  ${If} $9 != "S-1-"
    Abort "The setup cannot read its own user account"
  ${EndIf}
  StrCpy $7 "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;${MODIFY_RIGHTS};;;$6)"
  DetailPrint "Settings folder access: $7"
  StrCpy $8 "$APPDATA\${PUBLISHER}"
  Call SecureFolder
  StrCpy $8 "${SETTINGS_DIR}"
  Call SecureFolder
FunctionEnd

; $8: the folder; $7: its owner and access list in SDDL; $6: the installing user's SID.
Function SecureFolder
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w r7, i 1, *p .r1, p 0) i .r0'
  ${If} $0 = 0
    Abort "Cannot form the access list of $8"
  ${EndIf}
  System::Call 'advapi32::GetSecurityDescriptorOwner(p r1, *p .r2, *i .r3) i .r0'
  System::Call 'advapi32::GetSecurityDescriptorDacl(p r1, *i .r3, *p .r4, *i .r5) i .r0'
  System::Call 'advapi32::SetNamedSecurityInfoW(w r8, i ${SE_FILE_OBJECT}, i ${OWNER_AND_OWN_DACL}, p r2, p 0, p r4, p 0) i .r0'
  System::Call 'kernel32::LocalFree(p r1)'
  ${If} $0 <> 0
    DetailPrint "Cannot set the owner and access list of $8 (error $0)"
    SetErrorLevel 4
    Abort "Cannot secure $8: make sure no other account owns it, then run the setup again"
  ${EndIf}
  ; The owner as the system reads it back: Administrators as set, or (where the system keeps the
  ; owner it found, as Wine does) SYSTEM or the installing user; anyone else still controls it.
  StrCpy $3 ""
  System::Call 'advapi32::GetNamedSecurityInfoW(w r8, i ${SE_FILE_OBJECT}, i ${OWNER_SECURITY_INFORMATION}, *p .r2, p 0, p 0, p 0, *p .r1) i .r0'
  ${If} $0 = 0
    System::Call 'advapi32::ConvertSidToStringSidW(p r2, *w .r3) i .r0'
    System::Call 'kernel32::LocalFree(p r1)'
  ${EndIf}
  ${If} $3 != "${ADMINISTRATORS_SID}"
  ${AndIf} $3 != "S-1-5-18"
  ${AndIf} $3 != $6
    DetailPrint "$8 is owned by $3, not by Administrators"
    SetErrorLevel 4
    Abort "Cannot secure $8: make sure no other account owns it, then run the setup again"
  ${EndIf}
FunctionEnd

Section "-Program" SecProgram
  SetShellVarContext all
  Call CloseRunningServer
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=${PROGRAM}" "${SERVER_EXE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortCut "${MENU_LINK}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0 SW_SHOWNORMAL "" "${MAIN_TITLE}"

  ; The settings folder: its files decide which devices may move the machine, so no other user of
  ; the PC may read or change them. It and the maker's folder above it get an access list of their
  ; own, inheriting nothing from ProgramData (where every user may create files): SYSTEM and
  ; Administrators have full control, the installing user, as whom the server runs (this setup starts
  ; it again through the shell, not elevated), may change the folder and its files. Their owner is
  ; Administrators, read back after it is set: a folder that someone else made and still controls
  ; stops the setup.
  CreateDirectory "${SETTINGS_DIR}"
  Call SecureSettingsFolders

  ; A rule of an earlier install (maybe of another folder) is replaced.
  !insertmacro SYSTEM_TOOL netsh 'advfirewall firewall delete rule name="${FIREWALL_RULE}" dir=in'
  !insertmacro SYSTEM_TOOL netsh 'advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\${PROGRAM}" protocol=TCP profile=private,domain remoteip=localsubnet enable=yes description="Remote controls and monitors reach ${MAIN_TITLE} (TCP 330 and 8888 by default)"'

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" "$0"
SectionEnd

; $0 := the target of shell link $0 ("" when it cannot be read).
Function LinkTarget
  Push $1
  Push $2
  Push $3
  StrCpy $3 ""
  ; CLSID_ShellLink, IID_IShellLinkW; then IPersistFile::Load (slot 5) and IShellLinkW::GetPath (slot 3).
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r1) i .r2'
  ${If} $2 = 0
    System::Call '$1->0(g "{0000010B-0000-0000-C000-000000000046}", *p .r2) i .r3'
    ${If} $3 = 0
      System::Call '$2->5(w r0, i 0) i .r3'
      ${If} $3 = 0
        System::Call '$1->3(w .r3, i ${NSIS_MAX_STRLEN}, p 0, i 0)'
      ${Else}
        StrCpy $3 ""
      ${EndIf}
      System::Call '$2->2()'
    ${Else}
      StrCpy $3 ""
    ${EndIf}
    System::Call '$1->2()'
  ${EndIf}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

Section "Start with Windows" SecStartup
  ; The link the server's Properties dialog makes: the program as target, its folder with the
  ; trailing separator in double quotes as working folder, no arguments. A link that already starts
  ; this program is left as it is (it may carry arguments such as diag); one to another copy (an
  ; older one elsewhere) is replaced so that it starts this one.
  StrCpy $0 "${STARTUP_LINK}"
  Call LinkTarget
  ${If} $0 != "$INSTDIR\${PROGRAM}"
    Delete "${STARTUP_LINK}"
    StrCpy $OUTDIR '"$INSTDIR\"'
    CreateShortCut "${STARTUP_LINK}" "$INSTDIR\${PROGRAM}" ""
    SetOutPath "$INSTDIR"
  ${EndIf}
SectionEnd

Section "-Finish"
  ${IfNot} ${SectionIsSelected} ${SecStartup}
    Delete "${STARTUP_LINK}"
  ${EndIf}
  ${If} $ServerWasRunning = 1
    DetailPrint "Starting ${MAIN_TITLE} again"
    Call StartServer
  ${EndIf}
SectionEnd

LangString DESC_SecStartup ${LANG_ENGLISH} "Start ${PRODUCT} when Windows starts (the server's Properties dialog can change this later)."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecStartup} $(DESC_SecStartup)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  SetShellVarContext all
  ; An upgrade keeps the machine's current choice: without the start-up link the box starts unticked.
  ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIfNot} ${FileExists} "${STARTUP_LINK}"
    !insertmacro UnselectSection ${SecStartup}
  ${EndIf}
FunctionEnd

; Starts the installed server through the shell, which runs it as the logged-on user without this
; setup's elevation: the settings it writes stay that user's.
Function StartServer
  SetOutPath "$INSTDIR"
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${PROGRAM}"'
FunctionEnd

; The server is started again by the setup itself after an upgrade: no second offer.
Function FinishPageShow
  ${If} $ServerWasRunning = 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} 0 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
FunctionEnd

Section "-un.Program"
  SetShellVarContext all
  Call un.CloseRunningServer
  !insertmacro SYSTEM_TOOL netsh 'advfirewall firewall delete rule name="${FIREWALL_RULE}" dir=in'
  Delete "${STARTUP_LINK}"
  Delete "${MENU_LINK}"
  Delete "$INSTDIR\${PROGRAM}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd

Section /o "un.Remove settings" SecRemoveSettings
  ; Approved devices, custom commands and all other settings of the server.
  RMDir /r "${SETTINGS_DIR}"
  RMDir "$APPDATA\Quorvik"
SectionEnd

LangString DESC_SecRemoveSettings ${LANG_ENGLISH} "Also delete the server's settings, approved devices and custom commands (C:\ProgramData\Quorvik\VantrelQXServer). Leave unticked to keep them for a later install."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecRemoveSettings} $(DESC_SecRemoveSettings)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  SetShellVarContext all
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecRemoveSettings}
  ${EndIf}
FunctionEnd
