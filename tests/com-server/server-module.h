// tevra-source.dll as a client process meets it: loaded from its file, its exports looked
// up by name, and registered or unregistered by the system's regsvr32.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

#include "child-process.h"

// Windows path of a file given by its path on this machine (Wine maps / to Z:).
std::wstring windows_path(const char *unix_path);

// The DLL of this test's architecture, and the one of the other architecture.
std::wstring server_path();
std::wstring other_server_path();

// regsvr32 of this process's architecture, silently, with `options` before the file.
int regsvr32(const std::wstring &options, const std::wstring &dll = server_path());

// The server loaded into this process, with its exports.
class ServerModule
{
public:
	ServerModule();
	~ServerModule();
	ServerModule(const ServerModule &) = delete;
	ServerModule &operator=(const ServerModule &) = delete;

	bool Loaded() const { return module != nullptr; }
	HMODULE Handle() const { return module; }

	HRESULT(STDAPICALLTYPE *DllGetClassObject)(REFCLSID, REFIID, void **) = nullptr;
	HRESULT(STDAPICALLTYPE *DllCanUnloadNow)() = nullptr;
	HRESULT(STDAPICALLTYPE *DllRegisterServer)() = nullptr;
	HRESULT(STDAPICALLTYPE *DllUnregisterServer)() = nullptr;
	HRESULT(STDAPICALLTYPE *DllInstall)(BOOL, LPCWSTR) = nullptr;

	// A new object of `clsid` through the server's class factory.
	HRESULT Create(REFCLSID clsid, REFIID iid, void **object);

private:
	HMODULE module = nullptr;
};
