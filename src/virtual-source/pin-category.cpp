/*
 * Answers reads and support queries for the pin category without keeping any state; both functions
 * check the property set before the id, so the error tells which one was not recognised.
 */
#include "pin-category.h"

#include <ks.h>

HRESULT get_capture_pin_category(REFGUID set, DWORD id, void *data, DWORD data_size,
				 DWORD *returned)
{
	if (set != AMPROPSETID_Pin)
		return E_PROP_SET_UNSUPPORTED;
	if (id != AMPROPERTY_PIN_CATEGORY)
		return E_PROP_ID_UNSUPPORTED;
	if (!data && !returned)
		return E_POINTER;
	if (returned)
		*returned = sizeof(GUID);
	// A caller without a buffer asks for the size only.
	if (!data)
		return S_OK;
	// The needed size is already in *returned by now, so a caller with too small a buffer still
	// learns it.
	if (data_size < sizeof(GUID))
		return E_UNEXPECTED;
	*static_cast<GUID *>(data) = PIN_CATEGORY_CAPTURE;
	return S_OK;
}

HRESULT query_capture_pin_category(REFGUID set, DWORD id, DWORD *support)
{
	if (set != AMPROPSETID_Pin)
		return E_PROP_SET_UNSUPPORTED;
	if (id != AMPROPERTY_PIN_CATEGORY)
		return E_PROP_ID_UNSUPPORTED;
	if (support)
		*support = KSPROPERTY_SUPPORT_GET;
	return S_OK;
}
