// An output pin of a CSource: connection with media-type negotiation, allocator
// negotiation through the downstream IMemInputPin, commit and decommit, delivery, and
// IQualityControl. A pin's life is its filter's: AddRef and Release count on the filter.
#pragma once

#include <dshow.h>

#include "base-object.h"
#include "media-type.h"

class CSource;

class CBaseOutputPin : public CBaseObject, public IPin, public IQualityControl
{
public:
	CBaseOutputPin(const wchar_t *name, CSource *filter);
	~CBaseOutputPin() override;

	// IUnknown; the pin's identity is its IPin.
	STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
	STDMETHODIMP_(ULONG) AddRef() override;
	STDMETHODIMP_(ULONG) Release() override;
	// IPin, IQualityControl and IUnknown; derived pins answer their own interfaces first.
	HRESULT NonDelegatingQueryInterface(REFIID riid, void **ppv);

	// IPin
	STDMETHODIMP Connect(IPin *receive_pin, const AM_MEDIA_TYPE *type) override;
	STDMETHODIMP ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) override;
	STDMETHODIMP Disconnect() override;
	STDMETHODIMP ConnectedTo(IPin **pin) override;
	STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE *type) override;
	STDMETHODIMP QueryPinInfo(PIN_INFO *info) override;
	STDMETHODIMP QueryDirection(PIN_DIRECTION *direction) override;
	STDMETHODIMP QueryId(LPWSTR *id) override;
	STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE *type) override;
	STDMETHODIMP EnumMediaTypes(IEnumMediaTypes **enumerator) override;
	STDMETHODIMP QueryInternalConnections(IPin **pins, ULONG *count) override;
	STDMETHODIMP EndOfStream() override;
	STDMETHODIMP BeginFlush() override;
	STDMETHODIMP EndFlush() override;
	STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

	// IQualityControl: what a pin does with quality messages is its own business.
	STDMETHODIMP Notify(IBaseFilter *sender, Quality quality) override = 0;
	STDMETHODIMP SetSink(IQualityControl *sink) override;

	// The types the pin offers, by position from 0; anything but S_OK ends the list.
	virtual HRESULT GetMediaType(int position, CMediaType *type) = 0;
	// S_OK when the pin can send `type` (which may be null).
	virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE *type) = 0;
	// Makes `type`, which CheckMediaType accepted, the pin's current type m_mt.
	virtual HRESULT SetMediaType(const AM_MEDIA_TYPE *type);
	// Sets the allocator's properties for the current type; `request` holds what the
	// downstream pin asked for.
	virtual HRESULT DecideBufferSize(IMemAllocator *allocator,
					 ALLOCATOR_PROPERTIES *request) = 0;

	// Leaving and entering the stopped state; only called while connected.
	virtual HRESULT Active();
	virtual HRESULT Inactive();

	bool IsConnected() const { return m_Connected != nullptr; }
	const wchar_t *Name() const { return m_name; }

protected:
	HRESULT GetDeliveryBuffer(IMediaSample **sample);
	HRESULT Deliver(IMediaSample *sample);

	CSource *const m_pFilter;
	CMediaType m_mt;

private:
	HRESULT AttemptConnection(IPin *receive_pin, const AM_MEDIA_TYPE *type);
	HRESULT TryMediaTypes(IPin *receive_pin, const AM_MEDIA_TYPE *partial,
			      IEnumMediaTypes *types);
	HRESULT DecideAllocator();
	HRESULT UseAllocator(IMemAllocator *allocator, const ALLOCATOR_PROPERTIES &wanted);
	void BreakConnect();

	wchar_t m_name[MAX_PIN_NAME];
	IPin *m_Connected = nullptr;
	IMemInputPin *m_pInputPin = nullptr;
	IMemAllocator *m_pAllocator = nullptr;
};
