// The COM plumbing of the layer's objects that are never aggregated and have one interface
// each (the class factory and the enumerators): their own reference count, and IUnknown
// and that interface from QueryInterface.
#pragma once

#include <unknwn.h>

#include "base-object.h"
#include "unknown.h"

template <typename Interface>
class CRefCounted : public CBaseObject, public Interface
{
public:
	STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
	{
		if (!ppv)
			return E_POINTER;
		if (riid == IID_IUnknown || riid == __uuidof(Interface))
			return GetInterface(static_cast<Interface *>(this), ppv);
		*ppv = nullptr;
		return E_NOINTERFACE;
	}

	STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_cRef); }

	STDMETHODIMP_(ULONG) Release() override
	{
		const LONG count = InterlockedDecrement(&m_cRef);
		if (count == 0)
			delete this;
		return count;
	}

private:
	LONG m_cRef = 0;
};
