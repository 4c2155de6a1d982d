; Registration of the capture devices: each tevra-source.dll registered by the regsvr32 of
; its own bitness, because regsvr32 loads the DLL into its own process. This installer is
; a 32-bit program: on 64-bit Windows it reaches the 64-bit regsvr32 as Sysnative (its
; System32 is the 32-bit one), and the 32-bit regsvr32 lives in SysWOW64. On 32-bit
; Windows there is only the 32-bit DLL and System32's regsvr32.

; Defines Servers (or un.Servers): runs regsvr32 with the options in $R1 ("/n /i:N" to
; register N cameras, "/u" to unregister all of them) on every DLL this system uses, the
; 64-bit one first. Leaves in $R3 the text of the first failure, or "" when all went well.
!macro DefineServers un
Function ${un}Regsvr32
	; $R0 regsvr32, $R1 options, $R2 the DLL.
	${IfNot} ${FileExists} "$R2"
		; A DLL that someone deleted cannot be unregistered; that must not keep the
		; uninstaller from removing the rest.
		${Note} "$R2 is missing: skipped"
		StrCpy $R3 ""
		Return
	${EndIf}
	ClearErrors
	ExecWait '"$R0" /s $R1 "$R2"' $R3
	${If} ${Errors}
		StrCpy $R3 "$R0 could not be started"
	${ElseIf} $R3 <> 0
		StrCpy $R3 "$R0 $R1 $R2 ended with code $R3"
	${Else}
		StrCpy $R3 ""
		${Note} "$R0 $R1 $R2: done"
	${EndIf}
FunctionEnd

Function ${un}Servers
	${If} ${RunningX64}
		StrCpy $R0 "$WINDIR\Sysnative\regsvr32.exe"
		StrCpy $R2 "$INSTDIR\x64\tevra-source.dll"
		Call ${un}Regsvr32
		StrCmp $R3 "" 0 done
		StrCpy $R0 "$WINDIR\SysWOW64\regsvr32.exe"
	${Else}
		StrCpy $R0 "$WINDIR\System32\regsvr32.exe"
	${EndIf}
	StrCpy $R2 "$INSTDIR\x86\tevra-source.dll"
	Call ${un}Regsvr32
done:
FunctionEnd
!macroend
