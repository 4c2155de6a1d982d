#include "unknown.h"

// Without an outer object the owner is our own non-delegating IUnknown: its vtable has
// IUnknown's layout, so it can stand in as the object's identity.
CUnknown::CUnknown(IUnknown *outer)
    : m_pUnk(outer ? outer
		   : reinterpret_cast<IUnknown *>(static_cast<INonDelegatingUnknown *>(this))),
      m_cRef(0)
{
}

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
	if (!ppv)
		return E_POINTER;
	if (riid == IID_IUnknown)
		return GetInterface(
			reinterpret_cast<IUnknown *>(static_cast<INonDelegatingUnknown *>(this)),
			ppv);
	*ppv = nullptr;
	return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef()
{
	return InterlockedIncrement(&m_cRef);
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease()
{
	LONG count = InterlockedDecrement(&m_cRef);
	if (count == 0) {
		// A destructor that hands out and drops a reference to itself must not
		// bring the count to zero a second time.
		m_cRef = 1;
		delete this;
	}
	return count;
}

HRESULT GetInterface(IUnknown *unknown, void **ppv)
{
	*ppv = unknown;
	unknown->AddRef();
	return S_OK;
}
