// The camera device: a source filter with one output pin "Video" that reads the frame
// ring of its RingKind. The four cameras differ only in their CLSID and ring.
#pragma once

#include <cstdint>

#include "source.h"

class CVCam : public CSource
{
public:
	CVCam(IUnknown *outer, HRESULT *phr, REFCLSID clsid, int32_t ring_kind);

	// IAMStreamConfig and IKsPropertySet are the pin's, handed out by the filter too
	// because capture applications look for them there.
	STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

	// The devices' creation functions, in the form the class factory calls: the
	// aggregating object (or null) and the result, which a failure overwrites.
	static CUnknown *WINAPI CreateCamera1(IUnknown *outer, HRESULT *phr);
	static CUnknown *WINAPI CreateCamera2(IUnknown *outer, HRESULT *phr);
	static CUnknown *WINAPI CreateCamera3(IUnknown *outer, HRESULT *phr);
	static CUnknown *WINAPI CreateCamera4(IUnknown *outer, HRESULT *phr);

private:
	static CUnknown *Create(IUnknown *outer, HRESULT *phr, REFCLSID clsid, int32_t ring_kind);
};
