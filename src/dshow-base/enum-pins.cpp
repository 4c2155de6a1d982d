#include "enum-pins.h"

#include "source-stream.h"
#include "source.h"
#include "unknown.h"

CEnumPins::CEnumPins(CSource *filter, int position) : m_pFilter(filter), m_position(position)
{
	m_pFilter->AddRef();
}

CEnumPins::~CEnumPins()
{
	m_pFilter->Release();
}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin **pins, ULONG *fetched)
{
	if (!pins)
		return E_POINTER;
	if (count != 1 && !fetched)
		return E_INVALIDARG;
	ULONG n = 0;
	while (n < count && m_position < m_pFilter->GetPinCount()) {
		pins[n] = m_pFilter->GetPin(m_position++);
		pins[n]->AddRef();
		n++;
	}
	if (fetched)
		*fetched = n;
	return n == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count)
{
	ULONG left = static_cast<ULONG>(m_pFilter->GetPinCount() - m_position);
	if (count > left) {
		m_position = m_pFilter->GetPinCount();
		return S_FALSE;
	}
	m_position += static_cast<int>(count);
	return S_OK;
}

STDMETHODIMP CEnumPins::Reset()
{
	m_position = 0;
	return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins **enumerator)
{
	if (!enumerator)
		return E_POINTER;
	return HandOutNew<CEnumPins>(enumerator, m_pFilter, m_position);
}
