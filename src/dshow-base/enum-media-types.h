// IEnumMediaTypes over the types a pin offers by position (CBaseOutputPin::GetMediaType).
#pragma once

#include <dshow.h>

#include "ref-counted.h"

class CBaseOutputPin;

class CEnumMediaTypes : public CRefCounted<IEnumMediaTypes>
{
public:
	// Holds a reference on `pin` while it lives.
	CEnumMediaTypes(CBaseOutputPin *pin, int position);
	~CEnumMediaTypes() override;

	// Each type is a task-memory copy that the caller frees with DeleteMediaType.
	STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched) override;
	STDMETHODIMP Skip(ULONG count) override;
	STDMETHODIMP Reset() override;
	STDMETHODIMP Clone(IEnumMediaTypes **enumerator) override;

private:
	CBaseOutputPin *const m_pPin;
	int m_position;
};
