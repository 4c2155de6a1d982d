// The capture devices a DirectShow client can choose from, found the way applications
// find them: the system device enumerator lists a category, and each device is named by
// its moniker's "FriendlyName".
#pragma once

#include <dshow.h>

#include <functional>
#include <string>
#include <vector>

// Calls `visit` with each device's moniker and friendly name, in the enumerator's order,
// until it returns true.
HRESULT for_each_device(REFCLSID category,
			const std::function<bool(IMoniker *, const std::wstring &)> &visit);

// Friendly names of every device in `category`, in the enumerator's order.
std::vector<std::wstring> list_devices(REFCLSID category);

// The device named `name` in `category`, created through its moniker (referenced), or
// null when no device has that name or it cannot be created; `*result` says why.
IBaseFilter *open_device(REFCLSID category, const std::wstring &name, HRESULT *result);
