; The install log: every step the installer and the uninstaller take, and every failure,
; goes to the details list and to install.log in the installation folder. A silent
; install (/S) shows nothing, so the log is where an administrator reads what happened.

Var Log

; Opens install.log in FOLDER for appending: an uninstaller adds its lines to those of
; the install they undo.
!macro OpenLog FOLDER
	ClearErrors
	FileOpen $Log "${FOLDER}\install.log" a
	${IfNot} ${Errors}
		FileSeek $Log 0 END
	${EndIf}
!macroend

!macro Note TEXT
	DetailPrint "${TEXT}"
	FileWrite $Log "${TEXT}$\r$\n"
!macroend
!define Note "!insertmacro Note"

; A failure: in the log, and in a message box unless the install is silent.
!macro Failure TEXT
	${Note} "error: ${TEXT}"
	MessageBox MB_ICONSTOP|MB_OK "${TEXT}" /SD IDOK
!macroend
!define Failure "!insertmacro Failure"
