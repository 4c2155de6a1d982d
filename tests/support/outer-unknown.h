// An outer object that aggregates one of ours, as a COM client may: it keeps the inner
// object's own IUnknown, hands every other interface on to it, and counts the references
// and the queries that the inner object's interfaces send to it.
#pragma once

#include <unknwn.h>

class OuterUnknown : public IUnknown
{
public:
	STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
	{
		queries++;
		if (riid == IID_IUnknown) {
			*ppv = this;
			AddRef();
			return S_OK;
		}
		return inner->QueryInterface(riid, ppv);
	}
	STDMETHODIMP_(ULONG) AddRef() override { return ++count; }
	STDMETHODIMP_(ULONG) Release() override { return --count; }

	IUnknown *inner = nullptr;
	int queries = 0;
	ULONG count = 1;
};
