// What a filter declares about itself for registration, and the COM half of registering
// an in-process server: the class's keys under HKEY_CLASSES_ROOT\CLSID.
#pragma once

#include <dshow.h>

// A pin and its media types are described by the filter mapper's own records.
typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;

struct AMOVIESETUP_FILTER {
	const CLSID *clsID;
	const wchar_t *strName;
	DWORD dwMerit;
	UINT nPins;
	const AMOVIESETUP_PIN *lpPin;
};

// Writes CLSID\{clsid} with `description` as its default value and the subkey
// `server_type` naming `file_name` and its threading model. S_OK, or at the first registry
// call that fails, 0x80070000 OR-ed with its error code.
HRESULT AMovieSetupRegisterServer(REFCLSID clsid, const wchar_t *description,
				  const wchar_t *file_name, const wchar_t *threading_model,
				  const wchar_t *server_type);

// Removes CLSID\{clsid} with everything below it. A class that is not registered is no
// error: always S_OK.
HRESULT AMovieSetupUnregisterServer(REFCLSID clsid);
