#include "register-devices.h"

#include <dshow.h>

#include "device-table.h"
#include "dll-entry.h"

namespace
{

// Every call is made whatever the earlier ones returned; the last one's result counts.
HRESULT add_mapper_entries(IFilterMapper2 *mapper, int camera_count)
{
	REGFILTER2 record = {};
	record.dwVersion = 1;
	record.dwMerit = MERIT_DO_NOT_USE;
	record.cPins = 1;

	auto add = [&](const CFactoryTemplate &row, const CLSID &category) {
		IMoniker *moniker = nullptr;
		HRESULT hr = mapper->RegisterFilter(*row.m_ClsID, row.m_Name, &moniker, &category,
						    nullptr, &record);
		// We have no use for the device's moniker, but it came with a reference.
		if (moniker)
			moniker->Release();
		return hr;
	};
	record.rgPins = &audio_pin_record;
	HRESULT status = add(g_Templates[kAudioRow], CLSID_AudioInputDeviceCategory);
	record.rgPins = &video_pin_record;
	for (int row = 0; row < camera_count; row++)
		status = add(g_Templates[row], CLSID_VideoInputDeviceCategory);
	return status;
}

HRESULT remove_mapper_entries(IFilterMapper2 *mapper, int camera_count)
{
	// A device that is not registered is already where unregistering takes it: after a
	// registration of fewer cameras the higher ones are missing, and that must not keep
	// every class key in place.
	auto remove = [&](const CFactoryTemplate &row, const CLSID &category) {
		HRESULT hr = mapper->UnregisterFilter(&category, nullptr, *row.m_ClsID);
		return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
	};
	HRESULT status = remove(g_Templates[kAudioRow], CLSID_AudioInputDeviceCategory);
	for (int row = 0; row < camera_count; row++)
		status = remove(g_Templates[row], CLSID_VideoInputDeviceCategory);
	return status;
}

HRESULT add_class_keys(const wchar_t *path, int camera_count)
{
	auto add = [&](const CFactoryTemplate &row) {
		return AMovieSetupRegisterServer(*row.m_ClsID, row.m_Name, path, L"Both",
						 L"InprocServer32");
	};
	// OR-ed, so that one failure anywhere leaves the status failed while the other
	// devices are still attempted.
	HRESULT status = add(g_Templates[kAudioRow]);
	for (int row = 0; row < camera_count; row++)
		status |= add(g_Templates[row]);
	return status;
}

HRESULT remove_class_keys(int camera_count)
{
	HRESULT status = AMovieSetupUnregisterServer(*g_Templates[kAudioRow].m_ClsID);
	for (int row = 0; row < camera_count; row++)
		status = AMovieSetupUnregisterServer(*g_Templates[row].m_ClsID);
	return status;
}

} // namespace

HRESULT register_devices(bool do_register, int camera_count)
{
	char module_path[MAX_PATH];
	const DWORD length = GetModuleFileNameA(g_hInst, module_path, MAX_PATH);
	if (length == 0)
		return HRESULT(0x80070000u | GetLastError());
	// A path that did not fit was cut short; registering it would name a file that
	// does not exist.
	if (length == MAX_PATH)
		return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
	wchar_t path[MAX_PATH];
	MultiByteToWideChar(CP_ACP, 0, module_path, lstrlenA(module_path) + 1, path, MAX_PATH);

	const HRESULT init = CoInitialize(nullptr);
	HRESULT status = init;
	if (do_register)
		status = add_class_keys(path, camera_count);
	if (SUCCEEDED(status)) {
		IFilterMapper2 *mapper = nullptr;
		status = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
					  IID_IFilterMapper2, reinterpret_cast<void **>(&mapper));
		if (SUCCEEDED(status)) {
			status = do_register ? add_mapper_entries(mapper, camera_count)
					     : remove_mapper_entries(mapper, camera_count);
			mapper->Release();
			// The class keys go only once the devices are out of the device
			// lists, so that no list names a device that COM cannot create.
			if (!do_register && SUCCEEDED(status))
				status = remove_class_keys(camera_count);
		}
	}
	CoFreeUnusedLibraries();
	if (SUCCEEDED(init))
		CoUninitialize();
	return status;
}

STDAPI DllRegisterServer()
{
	return register_devices(true, kCameraCount);
}

STDAPI DllUnregisterServer()
{
	return register_devices(false, kCameraCount);
}

// The command line chooses how many cameras to register: exactly "1", "2" or "3", or
// anything else for all four. Uninstalling always removes all four.
STDAPI DllInstall(BOOL install, LPCWSTR command_line)
{
	if (!install)
		return register_devices(false, kCameraCount);
	int cameras = kCameraCount;
	if (command_line) {
		if (lstrcmpW(command_line, L"1") == 0)
			cameras = 1;
		else if (lstrcmpW(command_line, L"2") == 0)
			cameras = 2;
		else if (lstrcmpW(command_line, L"3") == 0)
			cameras = 3;
	}
	return register_devices(true, cameras);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
	return DllEntryPoint(instance, reason, reserved);
}
