#include "enum-media-types.h"

#include "base-output-pin.h"
#include "media-type-helpers.h"
#include "unknown.h"

CEnumMediaTypes::CEnumMediaTypes(CBaseOutputPin *pin, int position)
    : m_pPin(pin), m_position(position)
{
	m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes()
{
	m_pPin->Release();
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched)
{
	if (!types)
		return E_POINTER;
	if (count != 1 && !fetched)
		return E_INVALIDARG;
	ULONG n = 0;
	while (n < count) {
		CMediaType type;
		if (m_pPin->GetMediaType(m_position, &type) != S_OK)
			break;
		types[n] = CreateMediaType(&type);
		if (!types[n]) {
			m_position -= static_cast<int>(n);
			while (n > 0)
				DeleteMediaType(types[--n]);
			if (fetched)
				*fetched = 0;
			return E_OUTOFMEMORY;
		}
		m_position++;
		n++;
	}
	if (fetched)
		*fetched = n;
	return n == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count)
{
	// Only the pin knows how many types it has: walk them.
	for (; count > 0; count--) {
		CMediaType type;
		if (m_pPin->GetMediaType(m_position, &type) != S_OK)
			return S_FALSE;
		m_position++;
	}
	return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
	m_position = 0;
	return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes **enumerator)
{
	if (!enumerator)
		return E_POINTER;
	return HandOutNew<CEnumMediaTypes>(enumerator, m_pPin, m_position);
}
