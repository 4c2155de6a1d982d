// IEnumPins over a CSource's pins. The pins are fixed once the filter is built, so the
// enumerator needs only its position.
#pragma once

#include <dshow.h>

#include "base-object.h"

class CSource;

class CEnumPins : public CBaseObject, public IEnumPins
{
public:
	// Holds a reference on `filter` while it lives.
	CEnumPins(CSource *filter, int position);
	~CEnumPins() override;

	STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
	STDMETHODIMP_(ULONG) AddRef() override;
	STDMETHODIMP_(ULONG) Release() override;

	STDMETHODIMP Next(ULONG count, IPin **pins, ULONG *fetched) override;
	STDMETHODIMP Skip(ULONG count) override;
	STDMETHODIMP Reset() override;
	STDMETHODIMP Clone(IEnumPins **enumerator) override;

private:
	CSource *const m_pFilter;
	int m_position;
	LONG m_cRef = 0;
};
