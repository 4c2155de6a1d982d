#include "base-output-pin.h"

#include <cstring>
#include <mutex>

#include "enum-media-types.h"
#include "media-type-helpers.h"
#include "source.h"
#include "unknown.h"

// Whether `type` belongs to the family that the possibly partial `partial` describes:
// a GUID_NULL field matches anything, and a format block in `partial` must be equal.
static bool matches_partial(const AM_MEDIA_TYPE &type, const AM_MEDIA_TYPE &partial)
{
	if (partial.majortype != GUID_NULL && partial.majortype != type.majortype)
		return false;
	if (partial.subtype != GUID_NULL && partial.subtype != type.subtype)
		return false;
	if (partial.formattype == GUID_NULL)
		return true;
	if (partial.formattype != type.formattype)
		return false;
	if (!partial.cbFormat)
		return true;
	return partial.cbFormat == type.cbFormat && partial.pbFormat && type.pbFormat &&
	       memcmp(partial.pbFormat, type.pbFormat, type.cbFormat) == 0;
}

static bool is_partially_specified(const AM_MEDIA_TYPE &type)
{
	return type.majortype == GUID_NULL || type.subtype == GUID_NULL ||
	       type.formattype == GUID_NULL;
}

CBaseOutputPin::CBaseOutputPin(const wchar_t *name, CSource *filter) : m_pFilter(filter)
{
	lstrcpynW(m_name, name, MAX_PIN_NAME);
}

CBaseOutputPin::~CBaseOutputPin()
{
	BreakConnect();
}

STDMETHODIMP CBaseOutputPin::QueryInterface(REFIID riid, void **ppv)
{
	return NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBaseOutputPin::AddRef()
{
	return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) CBaseOutputPin::Release()
{
	return m_pFilter->Release();
}

HRESULT CBaseOutputPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
	if (!ppv)
		return E_POINTER;
	if (riid == IID_IUnknown || riid == IID_IPin)
		return GetInterface(static_cast<IPin *>(this), ppv);
	if (riid == IID_IQualityControl)
		return GetInterface(static_cast<IQualityControl *>(this), ppv);
	*ppv = nullptr;
	return E_NOINTERFACE;
}

STDMETHODIMP CBaseOutputPin::Connect(IPin *receive_pin, const AM_MEDIA_TYPE *type)
{
	if (!receive_pin)
		return E_POINTER;
	std::lock_guard<std::recursive_mutex> lock(m_pFilter->StateLock());
	if (m_Connected)
		return VFW_E_ALREADY_CONNECTED;
	if (m_pFilter->State() != State_Stopped)
		return VFW_E_NOT_STOPPED;
	if (type && !is_partially_specified(*type))
		return AttemptConnection(receive_pin, type);

	// Our own types first: the device's list starts with what it prefers to deliver.
	IEnumMediaTypes *types = nullptr;
	HRESULT hr = EnumMediaTypes(&types);
	if (SUCCEEDED(hr)) {
		hr = TryMediaTypes(receive_pin, type, types);
		types->Release();
		if (SUCCEEDED(hr))
			return hr;
	}
	if (SUCCEEDED(receive_pin->EnumMediaTypes(&types))) {
		hr = TryMediaTypes(receive_pin, type, types);
		types->Release();
		if (SUCCEEDED(hr))
			return hr;
	}
	return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBaseOutputPin::TryMediaTypes(IPin *receive_pin, const AM_MEDIA_TYPE *partial,
				      IEnumMediaTypes *types)
{
	AM_MEDIA_TYPE *type = nullptr;
	while (types->Next(1, &type, nullptr) == S_OK) {
		HRESULT hr = VFW_E_TYPE_NOT_ACCEPTED;
		if (!partial || matches_partial(*type, *partial))
			hr = AttemptConnection(receive_pin, type);
		DeleteMediaType(type);
		if (SUCCEEDED(hr))
			return hr;
	}
	return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBaseOutputPin::AttemptConnection(IPin *receive_pin, const AM_MEDIA_TYPE *type)
{
	if (CheckMediaType(type) != S_OK)
		return VFW_E_TYPE_NOT_ACCEPTED;
	HRESULT hr = SetMediaType(type);
	if (FAILED(hr))
		return hr;
	m_Connected = receive_pin;
	m_Connected->AddRef();
	hr = receive_pin->ReceiveConnection(this, type);
	if (SUCCEEDED(hr)) {
		hr = DecideAllocator();
		if (SUCCEEDED(hr))
			return S_OK;
		receive_pin->Disconnect();
	}
	BreakConnect();
	return hr;
}

HRESULT CBaseOutputPin::DecideAllocator()
{
	HRESULT hr = m_Connected->QueryInterface(IID_IMemInputPin,
						 reinterpret_cast<void **>(&m_pInputPin));
	if (FAILED(hr))
		return VFW_E_NO_TRANSPORT;

	ALLOCATOR_PROPERTIES wanted = {};
	m_pInputPin->GetAllocatorRequirements(&wanted);
	if (wanted.cbAlign == 0)
		wanted.cbAlign = 1;

	// The downstream pin's own allocator first, then a system memory allocator.
	IMemAllocator *allocator = nullptr;
	if (SUCCEEDED(m_pInputPin->GetAllocator(&allocator))) {
		hr = UseAllocator(allocator, wanted);
		allocator->Release();
		if (SUCCEEDED(hr))
			return S_OK;
	}
	hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
			      IID_IMemAllocator, reinterpret_cast<void **>(&allocator));
	if (FAILED(hr))
		return hr;
	hr = UseAllocator(allocator, wanted);
	allocator->Release();
	return hr;
}

HRESULT CBaseOutputPin::UseAllocator(IMemAllocator *allocator, const ALLOCATOR_PROPERTIES &wanted)
{
	ALLOCATOR_PROPERTIES request = wanted;
	HRESULT hr = DecideBufferSize(allocator, &request);
	if (SUCCEEDED(hr))
		hr = m_pInputPin->NotifyAllocator(allocator, FALSE);
	if (FAILED(hr))
		return hr;
	m_pAllocator = allocator;
	m_pAllocator->AddRef();
	return S_OK;
}

void CBaseOutputPin::BreakConnect()
{
	if (m_pAllocator) {
		m_pAllocator->Decommit();
		m_pAllocator->Release();
		m_pAllocator = nullptr;
	}
	if (m_pInputPin) {
		m_pInputPin->Release();
		m_pInputPin = nullptr;
	}
	if (m_Connected) {
		m_Connected->Release();
		m_Connected = nullptr;
	}
}

STDMETHODIMP CBaseOutputPin::ReceiveConnection(IPin *, const AM_MEDIA_TYPE *)
{
	// Only input pins are connected to.
	return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::Disconnect()
{
	std::lock_guard<std::recursive_mutex> lock(m_pFilter->StateLock());
	if (m_pFilter->State() != State_Stopped)
		return VFW_E_NOT_STOPPED;
	if (!m_Connected)
		return S_FALSE;
	BreakConnect();
	return S_OK;
}

STDMETHODIMP CBaseOutputPin::ConnectedTo(IPin **pin)
{
	if (!pin)
		return E_POINTER;
	// No lock: the state lock may be held by a Stop that waits for our worker, and the
	// connection changes only while the filter is stopped, which the caller controls.
	*pin = m_Connected;
	if (!m_Connected)
		return VFW_E_NOT_CONNECTED;
	m_Connected->AddRef();
	return S_OK;
}

STDMETHODIMP CBaseOutputPin::ConnectionMediaType(AM_MEDIA_TYPE *type)
{
	if (!type)
		return E_POINTER;
	std::lock_guard<std::recursive_mutex> lock(m_pFilter->StateLock());
	if (!m_Connected) {
		*type = AM_MEDIA_TYPE();
		return VFW_E_NOT_CONNECTED;
	}
	return CopyMediaType(type, &m_mt);
}

STDMETHODIMP CBaseOutputPin::QueryPinInfo(PIN_INFO *info)
{
	if (!info)
		return E_POINTER;
	info->pFilter = m_pFilter;
	m_pFilter->AddRef();
	info->dir = PINDIR_OUTPUT;
	lstrcpynW(info->achName, m_name, MAX_PIN_NAME);
	return S_OK;
}

STDMETHODIMP CBaseOutputPin::QueryDirection(PIN_DIRECTION *direction)
{
	if (!direction)
		return E_POINTER;
	*direction = PINDIR_OUTPUT;
	return S_OK;
}

STDMETHODIMP CBaseOutputPin::QueryId(LPWSTR *id)
{
	if (!id)
		return E_POINTER;
	size_t bytes = (wcslen(m_name) + 1) * sizeof(wchar_t);
	*id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
	if (!*id)
		return E_OUTOFMEMORY;
	memcpy(*id, m_name, bytes);
	return S_OK;
}

STDMETHODIMP CBaseOutputPin::QueryAccept(const AM_MEDIA_TYPE *type)
{
	return CheckMediaType(type) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseOutputPin::EnumMediaTypes(IEnumMediaTypes **enumerator)
{
	if (!enumerator)
		return E_POINTER;
	return HandOutNew<CEnumMediaTypes>(enumerator, this, 0);
}

STDMETHODIMP CBaseOutputPin::QueryInternalConnections(IPin **, ULONG *)
{
	return E_NOTIMPL;
}

// The four calls below travel downstream, towards input pins; an output pin gets none.
STDMETHODIMP CBaseOutputPin::EndOfStream()
{
	return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::BeginFlush()
{
	return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::EndFlush()
{
	return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
	return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::SetSink(IQualityControl *)
{
	// Our pins pass quality messages on to nobody, so there is no sink to remember.
	return S_OK;
}

HRESULT CBaseOutputPin::SetMediaType(const AM_MEDIA_TYPE *type)
{
	return m_mt.Set(*type);
}

HRESULT CBaseOutputPin::Active()
{
	if (!m_pAllocator)
		return VFW_E_NO_ALLOCATOR;
	return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
	if (!m_pAllocator)
		return VFW_E_NO_ALLOCATOR;
	return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample **sample)
{
	if (!m_pAllocator)
		return VFW_E_NO_ALLOCATOR;
	return m_pAllocator->GetBuffer(sample, nullptr, nullptr, 0);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample *sample)
{
	if (!m_pInputPin)
		return VFW_E_NOT_CONNECTED;
	return m_pInputPin->Receive(sample);
}
