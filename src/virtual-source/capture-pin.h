// What the camera and the microphone pins share: an output pin that capture applications
// recognise as a capture pin (IKsPropertySet answers its pin category), whose stream
// configuration they query (IAMStreamConfig, which each pin implements), and one IUnknown
// for all of the pin's interfaces.
#pragma once

#include <dshow.h>

#include "source-stream.h"

class CCapturePin : public CSourceStream, public IAMStreamConfig, public IKsPropertySet
{
public:
	CCapturePin(HRESULT *phr, CSource *parent, const wchar_t *name);

	// IAMStreamConfig and IKsPropertySet here, the rest through the base pin.
	STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
	STDMETHODIMP_(ULONG) AddRef() override;
	STDMETHODIMP_(ULONG) Release() override;

	// IQualityControl: the pace is the writer's, so quality messages change nothing.
	STDMETHODIMP Notify(IBaseFilter *sender, Quality quality) override;

	// IKsPropertySet: the pin category PIN_CATEGORY_CAPTURE can be read, nothing set.
	STDMETHODIMP Set(REFGUID set, DWORD id, void *instance, DWORD instance_size, void *data,
			 DWORD data_size) override;
	STDMETHODIMP Get(REFGUID set, DWORD id, void *instance, DWORD instance_size, void *data,
			 DWORD data_size, DWORD *returned) override;
	STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD *support) override;
};
