; The Windows installer of the Velanto screen saver (NSIS 3, makensis).
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.02 -DOUTFILE=velanto-setup.exe
;            -DICON=resources/velanto.ico -DNOTICES=build/x64/LIZENZEN.txt
;            -DSCR_X86=build/x86/velanto.scr -DSCR_X64=build/x64/velanto.scr
;            [-DFAST] [-DTARGET=amd64-unicode] [-DTEST_DESKTOP_ACCOUNT]
;            [-DSIGN_READY=scripts/pe_sign_ready.py [-DSIGN=scripts/sign.sh]]
;            installer/velanto.nsi
;
; SCR_X86 and SCR_X64 name the two builds; at least one must be given. The
; release package (scripts/package.sh) holds both. A build tree makes one from
; its own velanto.scr alone for the installer test (FAST: stored, not
; compressed, as it is rebuilt with every change of the program; TARGET: the
; x64 tree's is a 64-bit program, which needs no redirection turned off;
; TEST_DESKTOP_ACCOUNT: the environment variable VELANTO_TEST_DESKTOP_ACCOUNT,
; when set, names the account logged on at the desktop in place of the
; session's, so that the test can play a desktop of another account. The
; released installer is made without it and has no such door.)
;
; Which file where: on 64-bit Windows the x64 build goes into the real 64-bit
; system folder (this installer is a 32-bit program, so file-system
; redirection is turned off for it); on 32-bit Windows the x86 build goes
; into System32. An installer without the x64 build puts the x86 one into
; SysWOW64 on 64-bit Windows, where 32-bit programs are kept.
;
; The release (scripts/package.sh) finishes the uninstaller before makensis
; packs it into the installer, and the installer once it is written, with
; scripts that change the file whose path they are given in place (a failure
; stops makensis). SIGN_READY (scripts/pe_sign_ready.py) pads it and writes
; its PE checksum, so that a signature can be taken off it again without a
; trace; SIGN (scripts/sign.sh, given with package.sh --sign, which passes it
; the key through the environment) then signs it. The uninstaller that the
; installer writes is then exactly the one finished here.
;
; NOTICES names LIZENZEN.txt, the licence notices of the libraries linked
; into the builds (scripts/notices.py). It goes beside the uninstaller, as
; the licences ask that their notices come with every copy of the program.
;
; Command line (besides NSIS's own /S):
;   /NOACTIVATE       silent install: leave the active screen saver as it is
;                     (without it a silent install makes Velanto the active one)
;   /REMOVESETTINGS   silent uninstall: also remove HKCU\Software\Velanto
;
; Exit code: 0, or 3010 (ERROR_SUCCESS_REBOOT_REQUIRED, as Windows Installer
; and deployment tools know it) when velanto.scr was in use and the new one
; replaces it only at the next restart.

!ifndef VERSION | OUTFILE | ICON | NOTICES
  !error "VERSION, OUTFILE, ICON and NOTICES must be defined (-DVERSION=...)"
!endif
!ifndef SCR_X86
  !ifndef SCR_X64
    !error "SCR_X86 or SCR_X64 (or both) must name a velanto.scr"
  !endif
!endif

!ifdef TARGET
  Target ${TARGET}
  ; A 64-bit installer knows at compile time that it runs on 64-bit Windows:
  ; the branches for 32-bit Windows are left out.
  !pragma warning disable 6012
!else
  Unicode true
!endif
ManifestSupportedOS all
ManifestDPIAware true
; Writes into the system folder and HKLM: the manifest asks for elevation.
RequestExecutionLevel admin
!ifdef SIGN_READY
  !uninstfinalize 'python3 "${SIGN_READY}" "%1"' = 0
  !finalize 'python3 "${SIGN_READY}" "%1"' = 0
!endif
!ifdef SIGN
  !uninstfinalize 'bash "${SIGN}" "%1"' = 0
  !finalize 'bash "${SIGN}" "%1"' = 0
!endif
!ifdef FAST
  SetCompress off
!else
  SetCompressor /SOLID lzma
!endif

!define PRODUCT "Velanto"
!define PUBLISHER "Velanto"
!define COPYRIGHT "© 2026 Velanto"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velanto"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SETTINGS_KEY "Software\Velanto"
!define SPI_SETSCREENSAVEACTIVE 17
!define SPIF_UPDATE_AND_TELL 3   ; SPIF_UPDATEINIFILE | SPIF_SENDCHANGE
!define MOVEFILE_DELAY_UNTIL_REBOOT 4
!define ERROR_SUCCESS_REBOOT_REQUIRED 3010
!define WTS_CURRENT_SESSION -1
!define WTSUserName 5
!define WTSDomainName 7
!define NameSamCompatible 2

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; Only the uninstaller and LIZENZEN.txt live here; the screen saver itself
; lives in the system folder, where Windows looks for screen savers. Program
; Files is writable by administrators only.
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

; The installer carries the version block of the program it installs.
!ifdef SCR_X64
  !getdllversion "${SCR_X64}" SCR_VERSION_
!else
  !getdllversion "${SCR_X86}" SCR_VERSION_
!endif
VIProductVersion "${SCR_VERSION_1}.${SCR_VERSION_2}.${SCR_VERSION_3}.${SCR_VERSION_4}"
VIFileVersion "${SCR_VERSION_1}.${SCR_VERSION_2}.${SCR_VERSION_3}.${SCR_VERSION_4}"
VIAddVersionKey /LANG=1031 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1031 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1031 "FileDescription" "Installation des Bildschirmschoners ${PRODUCT}"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Dieser Assistent installiert den Bildschirmschoner ${PRODUCT} ${VERSION}.$\r$\n$\r$\nVelanto kommt in den Systemordner von Windows und steht danach allen Benutzern dieses Computers in der Liste der Bildschirmschoner zur Verfügung. Dafür braucht die Installation Administratorrechte.$\r$\n$\r$\n$_CLICK"
!define MUI_FINISHPAGE_TEXT "${PRODUCT} ${VERSION} ist installiert.$\r$\n$\r$\nEntfernen können Sie Velanto unter „Einstellungen > Apps“ (oder „Systemsteuerung > Programme und Features“)."
; When velanto.scr was in use and could not be replaced (see InstallSaverFile).
!define MUI_FINISHPAGE_TEXT_REBOOT "${PRODUCT} ${VERSION} ist installiert. Die bisherige Datei velanto.scr ist aber noch in Gebrauch; die neue ersetzt sie beim nächsten Neustart von Windows. Erst dann ist die Aktualisierung abgeschlossen."
!define MUI_FINISHPAGE_TEXT_REBOOTNOW "Jetzt neu starten"
!define MUI_FINISHPAGE_TEXT_REBOOTLATER "Später selbst neu starten"
!define MUI_FINISHPAGE_REBOOTLATER_DEFAULT

!insertmacro MUI_PAGE_WELCOME
Page custom OptionsPage OptionsPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.OptionsPage un.OptionsPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "German"

Var ScrPath          ; where velanto.scr goes (or went)
Var NoRedirection    ; 1: the 64-bit system folder, file-system redirection off
Var Activate         ; 1: make Velanto the active screen saver
Var OpenSettings     ; 1: open the screen-saver settings afterwards
Var RemoveSettings   ; 1: the uninstaller removes HKCU\Software\Velanto
Var InstallingAccount  ; "DOMAIN\name" this installer runs as, or ""
Var DesktopAccount     ; "DOMAIN\name" logged on at the desktop, or ""
Var ForDesktopUser     ; 0: the two must differ (see FindAccounts)
Var Check1
Var Check2

;--- choosing the build ---------------------------------------------------

; Sets $ScrPath, $NoRedirection and the registry view for this Windows. The
; uninstaller makes the same choice, so it finds what the installer wrote.
!macro ChooseTarget
  StrCpy $NoRedirection 0
  ${If} ${RunningX64}
    SetRegView 64
    !ifdef SCR_X64
      ; $SYSDIR names System32 here too; with redirection off it is the real one.
      StrCpy $NoRedirection 1
      StrCpy $ScrPath "$SYSDIR\velanto.scr"
    !else
      System::Call "kernel32::GetSystemWow64DirectoryW(w .r0, i ${NSIS_MAX_STRLEN})"
      StrCpy $ScrPath "$0\velanto.scr"
    !endif
  ${Else}
    !ifdef SCR_X86
      StrCpy $ScrPath "$SYSDIR\velanto.scr"
    !else
      MessageBox MB_ICONSTOP "Diese Installation enthält nur die 64-Bit-Fassung von ${PRODUCT}; dieses Windows ist ein 32-Bit-System." /SD IDOK
      Abort
    !endif
  ${EndIf}
!macroend

!macro RequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP "Dieses Programm braucht Administratorrechte. Bitte mit „Als Administrator ausführen“ starten." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
!macroend

!macro RedirectionOff
  ${If} $NoRedirection = 1
    ${DisableX64FSRedirection}
  ${EndIf}
!macroend

!macro RedirectionOn
  ${If} $NoRedirection = 1
    ${EnableX64FSRedirection}
  ${EndIf}
!macroend

;--- whose desktop ------------------------------------------------------------

; The text behind the pointer $0 (a result of WTSQuerySessionInformationW) in
; $1, the memory given back.
Function TakeWtsText
  System::Call 'kernel32::lstrcpynW(w .r1, p r0, i ${NSIS_MAX_STRLEN})'
  System::Call 'wtsapi32::WTSFreeMemory(p r0)'
FunctionEnd

; Whether this installer runs as the account logged on at the desktop. A
; standard user who types an administrator's password into the UAC prompt
; runs it as that administrator: HKCU, "make Velanto the active saver" and
; the settings it would open are then the administrator's, not the user's.
; The installer's own account against the user of the session it runs in
; (its desktop's): both as "DOMAIN\name", as Windows names accounts there.
; Where either is unknown, they are taken to be the same, as before.
Function FindAccounts
  StrCpy $InstallingAccount ""
  StrCpy $DesktopAccount ""
  System::Call 'secur32::GetUserNameExW(i ${NameSamCompatible}, w .r0, *i ${NSIS_MAX_STRLEN}) i .r1'
  ${If} $1 <> 0
    StrCpy $InstallingAccount $0
  ${EndIf}
  System::Call 'wtsapi32::WTSQuerySessionInformationW(p 0, i ${WTS_CURRENT_SESSION}, i ${WTSUserName}, *p .r0, *i .r1) i .r2'
  ${If} $2 <> 0
    Call TakeWtsText
    StrCpy $3 $1
    System::Call 'wtsapi32::WTSQuerySessionInformationW(p 0, i ${WTS_CURRENT_SESSION}, i ${WTSDomainName}, *p .r0, *i .r1) i .r2'
    ${If} $2 <> 0
    ${AndIf} $3 != ""
      Call TakeWtsText
      StrCpy $DesktopAccount "$1\$3"
    ${EndIf}
  ${EndIf}
  !ifdef TEST_DESKTOP_ACCOUNT
    ReadEnvStr $0 VELANTO_TEST_DESKTOP_ACCOUNT
    ${If} $0 != ""
      StrCpy $DesktopAccount $0
    ${EndIf}
  !endif
  StrCpy $ForDesktopUser 1
  ${If} $InstallingAccount != ""
  ${AndIf} $DesktopAccount != ""
  ${AndIf} $InstallingAccount != $DesktopAccount  ; LogicLib's != ignores case, as account names do
    StrCpy $ForDesktopUser 0
  ${EndIf}
FunctionEnd

;--- install ----------------------------------------------------------------

Function .onInit
  !insertmacro RequireAdmin
  !insertmacro ChooseTarget
  Call FindAccounts
  StrCpy $Activate 1
  StrCpy $OpenSettings 1
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOACTIVATE" $1
  ${IfNot} ${Errors}
    StrCpy $Activate 0
  ${EndIf}
  ; A silent install opens no window of its own, nor the settings. It acts
  ; for the account that runs it, as scripts expect.
  ${If} ${Silent}
    StrCpy $OpenSettings 0
  ${ElseIf} $ForDesktopUser = 0
    StrCpy $Activate 0
    StrCpy $OpenSettings 0
  ${EndIf}
FunctionEnd

Function OptionsPage
  !insertmacro MUI_HEADER_TEXT "Optionen" "Was nach der Installation geschehen soll."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "Velanto wird nach $ScrPath installiert."
  Pop $0
  ${If} $ForDesktopUser = 0
    ; The two choices would act on the installing administrator's account.
    ${NSD_CreateLabel} 0 34u 100% 100u "Die Installation läuft unter dem Konto „$InstallingAccount“, angemeldet ist aber „$DesktopAccount“. Den Bildschirmschoner für „$DesktopAccount“ kann sie darum nicht einstellen.$\r$\n$\r$\nNach der Installation steht Velanto in der Liste der Bildschirmschoner jedes Benutzers. Wählen Sie Velanto dann in Ihren eigenen Einstellungen aus: „Einstellungen > Personalisierung > Sperrbildschirm > Bildschirmschoner“, dort „Velanto“ wählen und „OK“."
    Pop $0
    nsDialogs::Show
    Return
  ${EndIf}
  ${NSD_CreateCheckbox} 0 34u 100% 12u "&Velanto als Bildschirmschoner verwenden"
  Pop $Check1
  ${NSD_CreateLabel} 12u 48u 100% 20u "Gilt für Ihr Benutzerkonto; der bisher gewählte Bildschirmschoner wird ersetzt."
  Pop $0
  ${NSD_CreateCheckbox} 0 76u 100% 12u "&Danach die Einstellungen für den Bildschirmschoner öffnen"
  Pop $Check2
  ${If} $Activate = 1
    ${NSD_Check} $Check1
  ${EndIf}
  ${If} $OpenSettings = 1
    ${NSD_Check} $Check2
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function OptionsPageLeave
  ${If} $ForDesktopUser = 0
    Return
  ${EndIf}
  ${NSD_GetState} $Check1 $Activate
  ${NSD_GetState} $Check2 $OpenSettings
  ${If} $Activate <> ${BST_CHECKED}
    StrCpy $Activate 0
  ${EndIf}
  ${If} $OpenSettings <> ${BST_CHECKED}
    StrCpy $OpenSettings 0
  ${EndIf}
FunctionEnd

; Size of file $0 in KiB, rounded up, in $0.
Function FileSizeKiB
  FileOpen $1 $0 r
  FileSeek $1 0 END $0
  FileClose $1
  IntOp $0 $0 + 1023
  IntOp $0 $0 / 1024
FunctionEnd

;--- the file -----------------------------------------------------------------

; Writes this build's velanto.scr to $0.
!macro WriteSaverFile
  ${If} $NoRedirection = 1
    !ifdef SCR_X64
      File "/oname=$0" "${SCR_X64}"
    !endif
  ${Else}
    !ifdef SCR_X86
      File "/oname=$0" "${SCR_X86}"
    !endif
  ${EndIf}
!macroend

; Puts the new velanto.scr in the place of the installed one, which may be in
; use: Windows' screen-saver settings read its name from it and run it for
; their little preview, and the installer offers to open exactly those. $0:
; where the new file was written.
; - Not in use (or not there): replaced.
; - Loaded or running: such a file can still be renamed. It is moved aside,
;   the new one takes its place at once, and the old one is deleted at the
;   next restart. Velanto is updated; nothing waits for the restart.
; - Open without sharing (by some other program): it cannot even be renamed.
;   The new one is written beside it and replaces it at the next restart;
;   the reboot flag tells the user (the finish page) or a script (exit code
;   3010).
Function InstallSaverFile
  StrCpy $0 $ScrPath
  ${GetParent} $ScrPath $R9
  Delete $ScrPath
  ${If} ${FileExists} $ScrPath
    GetTempFileName $R1 $R9
    Delete $R1
    ClearErrors
    Rename $ScrPath $R1
    ${IfNot} ${Errors}
      DetailPrint "Die bisherige velanto.scr ist in Gebrauch; sie wird beim nächsten Neustart von Windows gelöscht."
      System::Call 'kernel32::MoveFileExW(w R1, p 0, i ${MOVEFILE_DELAY_UNTIL_REBOOT})'
    ${Else}
      GetTempFileName $0 $R9
    ${EndIf}
  ${EndIf}
  !insertmacro WriteSaverFile
  ${If} $0 != $ScrPath
    DetailPrint "velanto.scr ist in Gebrauch und wird erst beim nächsten Neustart von Windows ersetzt."
    Rename /REBOOTOK $0 $ScrPath
  ${EndIf}
FunctionEnd

Section "Velanto"
  SetOverwrite on
  !insertmacro RedirectionOff
  Call InstallSaverFile
  Call FileSizeKiB
  StrCpy $2 $0
  !insertmacro RedirectionOn

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  StrCpy $0 "$INSTDIR\uninstall.exe"
  Call FileSizeKiB
  IntOp $2 $2 + $0
  File "/oname=LIZENZEN.txt" "${NOTICES}"
  StrCpy $0 "$INSTDIR\LIZENZEN.txt"
  Call FileSizeKiB
  IntOp $2 $2 + $0

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$ScrPath,0"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $2
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1

  ${If} $Activate = 1
    DetailPrint "Velanto wird der aktive Bildschirmschoner."
    WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$ScrPath"
    ; Turns the screen saver on (ScreenSaveActive=1) and tells the running
    ; session, as the settings dialog of Windows does.
    System::Call "user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_UPDATE_AND_TELL})"
  ${EndIf}
SectionEnd

Function .onInstSuccess
  ${If} ${RebootFlag}
    SetErrorLevel ${ERROR_SUCCESS_REBOOT_REQUIRED}
  ${EndIf}
  ${If} $OpenSettings = 1
    ; The 64-bit control panel: a 32-bit one would list the savers of SysWOW64.
    !insertmacro RedirectionOff
    Exec '"$SYSDIR\control.exe" desk.cpl,,@screensaver'
    !insertmacro RedirectionOn
  ${EndIf}
FunctionEnd

;--- uninstall ----------------------------------------------------------------

Function un.onInit
  !insertmacro RequireAdmin
  !insertmacro ChooseTarget
  StrCpy $RemoveSettings 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveSettings 1
  ${EndIf}
FunctionEnd

Function un.OptionsPage
  !insertmacro MUI_HEADER_TEXT "Einstellungen" "Ihre Einstellungen für Velanto."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 36u "Ihre Einstellungen (die gewählten Bilder, die Kachelgröße und das Tempo) stehen in der Registrierung unter HKEY_CURRENT_USER\${SETTINGS_KEY}. Sie bleiben, wenn Sie Velanto später wieder installieren."
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "&Auch meine Einstellungen entfernen"
  Pop $Check1
  ${If} $RemoveSettings = 1
    ${NSD_Check} $Check1
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.OptionsPageLeave
  ${NSD_GetState} $Check1 $RemoveSettings
  ${If} $RemoveSettings <> ${BST_CHECKED}
    StrCpy $RemoveSettings 0
  ${EndIf}
FunctionEnd

; Turns the screen saver off, as "(Kein)" in the settings of Windows does,
; if it is this Velanto or one whose file is gone.
Function un.ResetActiveSaver
  ClearErrors
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} ${Errors}
    Return
  ${EndIf}
  ${GetFileName} $0 $1
  StrCpy $2 0
  ${If} $0 == $ScrPath        ; LogicLib's == ignores case, as paths do
    StrCpy $2 1
  ${ElseIf} $1 == "velanto.scr"
  ${AndIfNot} ${FileExists} $0
    StrCpy $2 1
  ${EndIf}
  ${If} $2 = 1
    DetailPrint "Velanto ist nicht mehr der aktive Bildschirmschoner."
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    System::Call "user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 0, p 0, i ${SPIF_UPDATE_AND_TELL})"
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !insertmacro RedirectionOff
  ; A running saver holds its file: then it goes at the next restart.
  Delete /REBOOTOK "$ScrPath"
  Call un.ResetActiveSaver
  !insertmacro RedirectionOn

  ${If} $RemoveSettings = 1
    DetailPrint "Die Einstellungen werden entfernt."
    DeleteRegKey HKCU "${SETTINGS_KEY}"
  ${EndIf}
  DeleteRegKey HKLM "${UNINST_KEY}"
  Delete "$INSTDIR\LIZENZEN.txt"
  ; Last, so that a script waiting for a silent uninstall can wait for this.
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
