#include "class-factory.h"

// Locks are taken and dropped on any client thread.
static LONG server_locks = 0;

CClassFactory::CClassFactory(const CFactoryTemplate *row) : m_pTemplate(row) {}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown *outer, REFIID riid, void **ppv)
{
	if (!ppv)
		return E_POINTER;
	*ppv = nullptr;
	// An aggregating object must get the inner object's own IUnknown, or it could not
	// control the inner object's lifetime.
	if (outer && riid != IID_IUnknown)
		return E_NOINTERFACE;
	HRESULT hr = S_OK;
	CUnknown *object = m_pTemplate->m_lpfnNew(outer, &hr);
	if (!object)
		return FAILED(hr) ? hr : E_OUTOFMEMORY;
	if (FAILED(hr)) {
		delete object;
		return hr;
	}
	// The reference taken here keeps the object alive through the query; when the
	// query fails, releasing it deletes the object.
	object->NonDelegatingAddRef();
	hr = object->NonDelegatingQueryInterface(riid, ppv);
	object->NonDelegatingRelease();
	return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock)
{
	if (lock)
		InterlockedIncrement(&server_locks);
	else
		InterlockedDecrement(&server_locks);
	return S_OK;
}

bool CClassFactory::IsLocked()
{
	return InterlockedCompareExchange(&server_locks, 0, 0) != 0;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void **ppv)
{
	if (!ppv)
		return E_POINTER;
	*ppv = nullptr;
	if (riid != IID_IUnknown && riid != IID_IClassFactory)
		return E_NOINTERFACE;
	for (int i = 0; i < g_cTemplates; i++) {
		if (*g_Templates[i].m_ClsID != clsid)
			continue;
		return HandOutNew<CClassFactory>(reinterpret_cast<IClassFactory **>(ppv),
						 &g_Templates[i]);
	}
	return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow()
{
	// Factories are base-class objects too, so a client that keeps one keeps us loaded.
	return CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0 ? S_FALSE : S_OK;
}
