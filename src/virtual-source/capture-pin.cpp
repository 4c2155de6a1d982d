/*
 * Gives a capture pin its interface lookup and a property set with one readable value, the pin
 * category. Get and QuerySupported test the set before the id, so a caller can tell an unknown set
 * from an unknown property.
 */
#include "capture-pin.h"

#include <ks.h>

#include "unknown.h"

CCapturePin::CCapturePin(HRESULT *phr, CSource *parent, const wchar_t *name)
    : CSourceStream(phr, parent, name)
{
}

STDMETHODIMP CCapturePin::QueryInterface(REFIID riid, void **ppv)
{
	if (!ppv)
		return E_POINTER;
	if (riid == IID_IAMStreamConfig)
		return GetInterface(static_cast<IAMStreamConfig *>(this), ppv);
	if (riid == IID_IKsPropertySet)
		return GetInterface(static_cast<IKsPropertySet *>(this), ppv);
	return NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CCapturePin::AddRef()
{
	return CSourceStream::AddRef();
}

STDMETHODIMP_(ULONG) CCapturePin::Release()
{
	return CSourceStream::Release();
}

STDMETHODIMP CCapturePin::Notify(IBaseFilter *, Quality)
{
	return E_NOTIMPL;
}

STDMETHODIMP CCapturePin::Set(REFGUID, DWORD, void *, DWORD, void *, DWORD)
{
	return E_NOTIMPL;
}

STDMETHODIMP CCapturePin::Get(REFGUID set, DWORD id, void *, DWORD, void *data, DWORD data_size,
			      DWORD *returned)
{
	if (set != AMPROPSETID_Pin)
		return E_PROP_SET_UNSUPPORTED;
	if (id != AMPROPERTY_PIN_CATEGORY)
		return E_PROP_ID_UNSUPPORTED;
	// Either pointer is enough, since the value and its size are delivered independently.
	if (!data && !returned)
		return E_POINTER;
	if (returned)
		*returned = sizeof(GUID);
	// A caller without a buffer asks for the size only.
	if (!data)
		return S_OK;
	// The size is already stored in returned, so a caller with too small a buffer, say 8 bytes,
	// still learns that 16 are needed.
	if (data_size < sizeof(GUID))
		return E_UNEXPECTED;
	*static_cast<GUID *>(data) = PIN_CATEGORY_CAPTURE;
	return S_OK;
}

STDMETHODIMP CCapturePin::QuerySupported(REFGUID set, DWORD id, DWORD *support)
{
	if (set != AMPROPSETID_Pin)
		return E_PROP_SET_UNSUPPORTED;
	if (id != AMPROPERTY_PIN_CATEGORY)
		return E_PROP_ID_UNSUPPORTED;
	// A null support is accepted: S_OK alone tells that the property exists.
	if (support)
		*support = KSPROPERTY_SUPPORT_GET;
	return S_OK;
}
