/*
 * Builds a camera filter around a single pin and answers for that pin's configuration interfaces.
 * Each creation function pairs a CLSID with a ring kind; Create passes both to the constructor,
 * which hands the ring kind on to the pin. Errors from every step travel back through the one
 * HRESULT pointer.
 */
#include "video-filter.h"

#include <new>

#include "camera-clsids.h"
#include "ring-layout.h"
#include "video-pin.h"

CVCam::CVCam(IUnknown *outer, HRESULT *phr, REFCLSID clsid, int32_t ring_kind)
    : CSource(outer, clsid)
{
	std::lock_guard<std::recursive_mutex> lock(StateLock());
	// The pin registers itself as pin 0; the filter deletes it.
	if (!new (std::nothrow) CVCamStream(phr, this, L"Video", ring_kind))
		*phr = E_OUTOFMEMORY;
}

STDMETHODIMP CVCam::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
	if (!ppv)
		return E_POINTER;
	if (riid == IID_IAMStreamConfig || riid == IID_IKsPropertySet)
		return GetPin(0)->QueryInterface(riid, ppv);
	return CSource::NonDelegatingQueryInterface(riid, ppv);
}

CUnknown *CVCam::Create(IUnknown *outer, HRESULT *phr, REFCLSID clsid, int32_t ring_kind)
{
	// The constructor reports through phr too, so nothing is built without it.
	if (!phr)
		return nullptr;
	// A non-null filter does not prove success: the constructor may have put a failure in *phr.
	CVCam *filter = new (std::nothrow) CVCam(outer, phr, clsid, ring_kind);
	if (!filter)
		*phr = E_OUTOFMEMORY;
	return filter;
}

CUnknown *WINAPI CVCam::CreateCamera1(IUnknown *outer, HRESULT *phr)
{
	return Create(outer, phr, CLSID_TevraCamera1, KindVideo1);
}

CUnknown *WINAPI CVCam::CreateCamera2(IUnknown *outer, HRESULT *phr)
{
	return Create(outer, phr, CLSID_TevraCamera2, KindVideo2);
}

CUnknown *WINAPI CVCam::CreateCamera3(IUnknown *outer, HRESULT *phr)
{
	return Create(outer, phr, CLSID_TevraCamera3, KindVideo3);
}

CUnknown *WINAPI CVCam::CreateCamera4(IUnknown *outer, HRESULT *phr)
{
	return Create(outer, phr, CLSID_TevraCamera4, KindVideo4);
}
