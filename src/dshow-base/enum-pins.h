// IEnumPins over a CSource's pins. The pins are fixed once the filter is built, so the
// enumerator needs only its position.
#pragma once

#include <dshow.h>

#include "ref-counted.h"

class CSource;

class CEnumPins : public CRefCounted<IEnumPins>
{
public:
	// Holds a reference on `filter` while it lives.
	CEnumPins(CSource *filter, int position);
	~CEnumPins() override;

	STDMETHODIMP Next(ULONG count, IPin **pins, ULONG *fetched) override;
	STDMETHODIMP Skip(ULONG count) override;
	STDMETHODIMP Reset() override;
	STDMETHODIMP Clone(IEnumPins **enumerator) override;

private:
	CSource *const m_pFilter;
	int m_position;
};
