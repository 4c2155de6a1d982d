/*
 * Builds the audio source filter around its one pin and sorts interface queries between them: pin
 * 0 answers for stream configuration and property sets, the filter for its flags, the base class
 * for the rest.
 */
#include "audio-filter.h"

#include <new>

#include "audio-clsid.h"
#include "audio-pin.h"

CVAudio::CVAudio(IUnknown *outer, HRESULT *phr) : CSource(outer, CLSID_TevraAudio)
{
	// The mutex is recursive, so code run by the pin's constructor may take it again on this
	// thread.
	std::lock_guard<std::recursive_mutex> lock(StateLock());
	// The pin registers itself as pin 0; the filter deletes it.
	if (!new (std::nothrow) CVAudioStream(phr, this, L"Audio"))
		*phr = E_OUTOFMEMORY;
}

STDMETHODIMP CVAudio::QueryInterface(REFIID riid, void **ppv)
{
	return CSource::QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CVAudio::AddRef()
{
	return CSource::AddRef();
}

STDMETHODIMP_(ULONG) CVAudio::Release()
{
	return CSource::Release();
}

STDMETHODIMP CVAudio::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
	if (!ppv)
		return E_POINTER;
	if (riid == IID_IAMStreamConfig || riid == IID_IKsPropertySet)
		return GetPin(0)->QueryInterface(riid, ppv);
	if (riid == IID_IAMFilterMiscFlags)
		return GetInterface(static_cast<IAMFilterMiscFlags *>(this), ppv);
	return CSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CVAudio::GetMiscFlags()
{
	return AM_FILTER_MISC_FLAGS_IS_SOURCE;
}

CUnknown *WINAPI CVAudio::Create(IUnknown *outer, HRESULT *phr)
{
	if (!phr)
		return nullptr;
	// A failed pin leaves the filter allocated: the caller gets a non-null pointer with a failure
	// in phr and must check both.
	auto *filter = new (std::nothrow) CVAudio(outer, phr);
	if (!filter)
		*phr = E_OUTOFMEMORY;
	return filter;
}
