// Reference counting and interface lookup for objects that may be aggregated. The
// object's own IUnknown lives in INonDelegatingUnknown; the IUnknown methods of its other
// interfaces forward to the owner, which is the outer object when one aggregates us and
// our own non-delegating IUnknown otherwise.
#pragma once

#include <unknwn.h>

#include <new>
#include <utility>

#include "base-object.h"

// Laid out like IUnknown (three methods, same calling convention and order), so that an
// outer object can hold it as the inner object's IUnknown.
struct INonDelegatingUnknown {
	virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) = 0;
	virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
	virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject
{
public:
	// `outer` is the aggregating object, or null.
	explicit CUnknown(IUnknown *outer);

	HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
	ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
	ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

	IUnknown *GetOwner() const { return m_pUnk; }

private:
	IUnknown *const m_pUnk;
	LONG m_cRef;
};

// Hands out `unknown` through `ppv` with one reference added.
HRESULT GetInterface(IUnknown *unknown, void **ppv);

// Makes a new `Object` from `args` and hands it out through `out` with one reference, or
// null and E_OUTOFMEMORY: what every method that creates an object for its caller does.
template <typename Object, typename Interface, typename... Args>
HRESULT HandOutNew(Interface **out, Args &&...args)
{
	Object *object = new (std::nothrow) Object(std::forward<Args>(args)...);
	*out = object;
	if (!object)
		return E_OUTOFMEMORY;
	object->AddRef();
	return S_OK;
}
