// What the system shows of the server's devices: the names that clients find in the
// device categories, and the COM class keys.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct Device {
	const CLSID *clsid;
	const wchar_t *name;
	bool camera;
};

// The five devices in the server's table order: four cameras, then the microphone.
extern const Device kDevices[5];

// Our devices' friendly names in the video and audio input categories, as a client of
// this process's architecture lists them, in table order.
std::vector<std::wstring> listed_devices();

// The devices of the first `cameras` cameras and the microphone, in table order.
std::vector<std::wstring> expected_devices(int cameras);

// The REG_SZ value `value` (null: the default value) of the key `path` under `root` in the
// registry view `view` (0: this process's own); `found` is false when the key or the value
// is missing.
struct RegistryString {
	bool found = false;
	std::wstring data;
};
RegistryString registry_string(HKEY root, const std::wstring &path, const wchar_t *value,
			       REGSAM view = 0);

// The same for the device's class key, or for its `subkey`.
RegistryString class_value(const CLSID &clsid, const wchar_t *subkey, const wchar_t *value,
			   REGSAM view = 0);

// Devices whose class key exists in `view`.
std::vector<std::wstring> devices_with_class_keys(REGSAM view = 0);

// The merit the filter mapper stored for `name` in `category`, or 0 if not listed.
DWORD listed_merit(REFCLSID category, const std::wstring &name);
