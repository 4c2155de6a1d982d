#include "server-module.h"

#include <type_traits>

std::wstring windows_path(const char *unix_path)
{
	std::wstring path = L"Z:";
	for (const char *c = unix_path; *c; c++)
		path += *c == '/' ? L'\\' : wchar_t(*c);
	return path;
}

std::wstring server_path()
{
	return windows_path(SERVER_DLL);
}

std::wstring other_server_path()
{
	return windows_path(OTHER_SERVER_DLL);
}

int regsvr32(const std::wstring &options, const std::wstring &dll)
{
	return run_process(L"regsvr32.exe /s " + options + L" \"" + dll + L"\"", 120);
}

ServerModule::ServerModule() : module(LoadLibraryW(server_path().c_str()))
{
	if (!module)
		return;
	auto find = [&](auto &function, const char *name) {
		function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
			reinterpret_cast<void *>(GetProcAddress(module, name)));
	};
	find(DllGetClassObject, "DllGetClassObject");
	find(DllCanUnloadNow, "DllCanUnloadNow");
	find(DllRegisterServer, "DllRegisterServer");
	find(DllUnregisterServer, "DllUnregisterServer");
	find(DllInstall, "DllInstall");
}

ServerModule::~ServerModule()
{
	if (module)
		FreeLibrary(module);
}

HRESULT ServerModule::Create(REFCLSID clsid, REFIID iid, void **object)
{
	IClassFactory *factory = nullptr;
	HRESULT hr =
		DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void **>(&factory));
	if (FAILED(hr))
		return hr;
	hr = factory->CreateInstance(nullptr, iid, object);
	factory->Release();
	return hr;
}
