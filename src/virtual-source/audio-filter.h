// The audio device: a source filter with one output pin "Audio" that reads the audio
// ring.
#pragma once

#include "source.h"

class CVAudio : public CSource, public IAMFilterMiscFlags
{
public:
	CVAudio(IUnknown *outer, HRESULT *phr);

	// IUnknown of every interface goes to the owner.
	STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
	STDMETHODIMP_(ULONG) AddRef() override;
	STDMETHODIMP_(ULONG) Release() override;
	// IAMStreamConfig and IKsPropertySet are the pin's, handed out by the filter too
	// because capture applications look for them there.
	STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

	// IAMFilterMiscFlags: a source, so that the graph knows it ends no stream.
	STDMETHODIMP_(ULONG) GetMiscFlags() override;

	// The device's creation function, in the form the class factory calls: the
	// aggregating object (or null) and the result, which a failure overwrites.
	static CUnknown *WINAPI Create(IUnknown *outer, HRESULT *phr);
};
