#include "setup-register.h"

#include <string>

namespace
{

// "CLSID\{...}" as registry paths name a class.
std::wstring class_key(REFCLSID clsid)
{
	wchar_t guid[40];
	StringFromGUID2(clsid, guid, 40);
	return std::wstring(L"CLSID\\") + guid;
}

HRESULT from_registry(LONG error)
{
	return HRESULT(0x80070000u | DWORD(error));
}

LONG set_string(HKEY key, const wchar_t *name, const wchar_t *value)
{
	const DWORD bytes = DWORD((lstrlenW(value) + 1) * sizeof(wchar_t));
	return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value), bytes);
}

} // namespace

HRESULT AMovieSetupRegisterServer(REFCLSID clsid, const wchar_t *description,
				  const wchar_t *file_name, const wchar_t *threading_model,
				  const wchar_t *server_type)
{
	HKEY key;
	LONG error = RegCreateKeyW(HKEY_CLASSES_ROOT, class_key(clsid).c_str(), &key);
	if (error != ERROR_SUCCESS)
		return from_registry(error);
	error = set_string(key, nullptr, description);
	HKEY server;
	if (error == ERROR_SUCCESS)
		error = RegCreateKeyW(key, server_type, &server);
	if (error == ERROR_SUCCESS) {
		error = set_string(server, nullptr, file_name);
		if (error == ERROR_SUCCESS)
			error = set_string(server, L"ThreadingModel", threading_model);
		RegCloseKey(server);
	}
	RegCloseKey(key);
	return error == ERROR_SUCCESS ? S_OK : from_registry(error);
}

HRESULT AMovieSetupUnregisterServer(REFCLSID clsid)
{
	// Every subkey is emptied and deleted before its parent, since a key with subkeys
	// cannot be deleted; a missing key leaves nothing to do.
	RegDeleteTreeW(HKEY_CLASSES_ROOT, class_key(clsid).c_str());
	return S_OK;
}
