/*
 * Walks a device category by its monikers and hands each named device to a callback; listing and
 * opening are both callbacks on that one walk. COM must be initialised on the calling thread
 * beforehand.
 */
#include "device-list.h"

HRESULT for_each_device(REFCLSID category,
			const std::function<bool(IMoniker *, const std::wstring &)> &visit)
{
	ICreateDevEnum *devices = nullptr;
	HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
				      IID_ICreateDevEnum, reinterpret_cast<void **>(&devices));
	if (FAILED(hr))
		return hr;
	IEnumMoniker *monikers = nullptr;
	hr = devices->CreateClassEnumerator(category, &monikers, 0);
	devices->Release();
	// S_FALSE: the category is empty.
	if (hr != S_OK)
		return hr;
	IMoniker *moniker = nullptr;
	bool done = false;
	while (!done && monikers->Next(1, &moniker, nullptr) == S_OK) {
		IPropertyBag *properties = nullptr;
		if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
						     reinterpret_cast<void **>(&properties)))) {
			VARIANT name;
			VariantInit(&name);
			// A device whose name cannot be read as a string is passed over, and the walk goes on.
			if (SUCCEEDED(properties->Read(L"FriendlyName", &name, nullptr)) &&
			    name.vt == VT_BSTR)
				done = visit(moniker, name.bstrVal);
			VariantClear(&name);
			properties->Release();
		}
		// The walk's reference ends here, so a visitor that keeps the moniker must add its own.
		moniker->Release();
	}
	monikers->Release();
	return S_OK;
}

std::vector<std::wstring> list_devices(REFCLSID category)
{
	std::vector<std::wstring> names;
	for_each_device(category, [&](IMoniker *, const std::wstring &name) {
		names.push_back(name);
		return false;
	});
	return names;
}

IBaseFilter *open_device(REFCLSID category, const std::wstring &name, HRESULT *result)
{
	IBaseFilter *filter = nullptr;
	*result = VFW_E_NOT_FOUND;
	// An empty category returns S_FALSE, which is no failure, so the result stays VFW_E_NOT_FOUND.
	// Among devices of the same name only the first is tried, even if binding it fails.
	HRESULT hr = for_each_device(category, [&](IMoniker *moniker, const std::wstring &found) {
		if (found != name)
			return false;
		*result = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
						reinterpret_cast<void **>(&filter));
		return true;
	});
	if (FAILED(hr))
		*result = hr;
	return filter;
}
