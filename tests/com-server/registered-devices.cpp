/*
 * Reads back what registration left on the system, from two sides: the device categories that
 * clients enumerate and the class keys under HKEY_CLASSES_ROOT. One device table drives both, and
 * the lists of names are built in its order, so tests can compare them directly with the expected
 * list. Registry lookups all go through one function that reports a missing key or value as not
 * found instead of failing.
 */
#include "registered-devices.h"

#include <dshow.h>

#include <algorithm>

#include "audio-clsid.h"
#include "camera-clsids.h"
#include "device-list.h"

// The order matters: code here and in the tests takes the cameras from the indexes 0 to 3 and the
// microphone from 4.
const Device kDevices[5] = {{&CLSID_TevraCamera1, L"Tevra-Camera", true},
			    {&CLSID_TevraCamera2, L"Tevra-Camera2", true},
			    {&CLSID_TevraCamera3, L"Tevra-Camera3", true},
			    {&CLSID_TevraCamera4, L"Tevra-Camera4", true},
			    {&CLSID_TevraAudio, L"Tevra-Audio", false}};

namespace
{

bool listed(const std::vector<std::wstring> &names, const wchar_t *name)
{
	return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// Walks the table and not the system's lists, so the result ignores other devices of the machine
// and the order in which they are enumerated.
std::vector<std::wstring> listed_devices()
{
	const std::vector<std::wstring> video = list_devices(CLSID_VideoInputDeviceCategory);
	const std::vector<std::wstring> audio = list_devices(CLSID_AudioInputDeviceCategory);
	std::vector<std::wstring> ours;
	for (const Device &device : kDevices)
		if (listed(device.camera ? video : audio, device.name))
			ours.push_back(device.name);
	return ours;
}

// `cameras` must lie between 0 and 4. For 2 the result is Tevra-Camera, Tevra-Camera2 and
// Tevra-Audio.
std::vector<std::wstring> expected_devices(int cameras)
{
	std::vector<std::wstring> names;
	for (int i = 0; i < cameras; i++)
		names.push_back(kDevices[i].name);
	names.push_back(kDevices[4].name);
	return names;
}

RegistryString registry_string(HKEY root, const std::wstring &path, const wchar_t *value,
			       REGSAM view)
{
	RegistryString result;
	HKEY key;
	if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
		return result;
	wchar_t data[1024];
	// One character is held back for the terminator written below. A value too long for the buffer
	// makes the query fail and counts as not found.
	DWORD type = 0, bytes = sizeof(data) - sizeof(wchar_t);
	if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE *>(data), &bytes) ==
		    ERROR_SUCCESS &&
	    type == REG_SZ) {
		// The registry may hold a string without its terminator. Ten bytes of text, for example,
		// are five characters, so the zero goes to index 5.
		data[bytes / sizeof(wchar_t)] = L'\0';
		result.found = true;
		result.data = data;
	}
	RegCloseKey(key);
	return result;
}

RegistryString class_value(const CLSID &clsid, const wchar_t *subkey, const wchar_t *value,
			   REGSAM view)
{
	// A GUID in braces takes 38 characters and a terminator, which fits in 40.
	wchar_t guid[40];
	StringFromGUID2(clsid, guid, 40);
	std::wstring path = std::wstring(L"CLSID\\") + guid;
	if (subkey)
		path += std::wstring(L"\\") + subkey;
	return registry_string(HKEY_CLASSES_ROOT, path, value, view);
}

std::vector<std::wstring> devices_with_class_keys(REGSAM view)
{
	std::vector<std::wstring> names;
	for (const Device &device : kDevices)
		if (class_value(*device.clsid, nullptr, nullptr, view).found)
			names.push_back(device.name);
	return names;
}

// The merit stays 0 if the device is not listed, its property bag cannot be opened or its data is
// not a byte array of at least 8 bytes.
DWORD listed_merit(REFCLSID category, const std::wstring &name)
{
	DWORD merit = 0;
	for_each_device(category, [&](IMoniker *moniker, const std::wstring &found) {
		if (found != name)
			return false;
		IPropertyBag *bag = nullptr;
		if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
						  reinterpret_cast<void **>(&bag))))
			return true;
		VARIANT data;
		VariantInit(&data);
		// The mapper's record starts with its version and merit, 32 bits each.
		if (SUCCEEDED(bag->Read(L"FilterData", &data, nullptr)) &&
		    data.vt == (VT_ARRAY | VT_UI1) && data.parray->rgsabound[0].cElements >= 8)
			merit = static_cast<const DWORD *>(data.parray->pvData)[1];
		VariantClear(&data);
		bag->Release();
		return true;
	});
	return merit;
}
