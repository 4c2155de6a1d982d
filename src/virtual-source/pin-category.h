// The one property a capture pin answers through IKsPropertySet: its pin category, which
// tells capture applications that the pin delivers captured data.
#pragma once

#include <dshow.h>

// IKsPropertySet::Get for a pin of category PIN_CATEGORY_CAPTURE.
HRESULT get_capture_pin_category(REFGUID set, DWORD id, void *data, DWORD data_size,
				 DWORD *returned);

// IKsPropertySet::QuerySupported for the same pin: the category can be read, not set.
HRESULT query_capture_pin_category(REFGUID set, DWORD id, DWORD *support);
