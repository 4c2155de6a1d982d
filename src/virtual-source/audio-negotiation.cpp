#include "audio-pin.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "audio-filter.h"
#include "media-type-helpers.h"
#include "pin-reconnect.h"

namespace
{

// Two sample buffers: the capture graph builder puts a smart tee behind a pin without a
// preview pin, and Wine's copies each sample into another buffer of our allocator while
// we still hold the first; with a single buffer it would wait for ever.
constexpr long kDefaultBuffers = 2;

// A sample holds whole sample frames, at least a millisecond of sound (a sample of a
// frame or two would have the worker hand out tens of thousands a second) and at most a
// second of it (one that long holds the sound back until it is full).
constexpr long kFrameBytes = kAudioBytesPerFrame;
constexpr long kShortestBuffer = (kAudioBytesPerSecond / kFrameBytes + 999) / 1000 * kFrameBytes;
constexpr long kLongestBuffer = kAudioBytesPerSecond;

constexpr WAVEFORMATEX kFormat = {WAVE_FORMAT_PCM,
				  kAudioChannels,
				  kAudioSampleRate,
				  kAudioBytesPerSecond,
				  kAudioBytesPerFrame,
				  kAudioBitsPerSample,
				  0};

} // namespace

CVAudioStream::CVAudioStream(HRESULT *phr, CVAudio *parent, const wchar_t *name)
    : CCapturePin(phr, parent, name), timeline(*this, KindAudio, nullptr)
{
	HRESULT hr = GetMediaType(&m_mt);
	if (FAILED(hr))
		*phr = hr;
}

STDMETHODIMP CVAudioStream::QueryInterface(REFIID riid, void **ppv)
{
	if (!ppv)
		return E_POINTER;
	if (riid == IID_IAMBufferNegotiation)
		return GetInterface(static_cast<IAMBufferNegotiation *>(this), ppv);
	return CCapturePin::QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CVAudioStream::AddRef()
{
	return CCapturePin::AddRef();
}

STDMETHODIMP_(ULONG) CVAudioStream::Release()
{
	return CCapturePin::Release();
}

HRESULT CVAudioStream::GetMediaType(CMediaType *type)
{
	type->Clear();
	auto *format = reinterpret_cast<WAVEFORMATEX *>(type->AllocFormatBuffer(sizeof(kFormat)));
	if (!format)
		return E_OUTOFMEMORY;
	*format = kFormat;
	return CreateAudioMediaType(format, type, FALSE);
}

HRESULT CVAudioStream::CheckMediaType(const AM_MEDIA_TYPE *type)
{
	if (!type)
		return E_POINTER;
	// Only the one format, byte for byte: the ring's blocks are in no other.
	if (type->majortype != m_mt.majortype || type->subtype != m_mt.subtype ||
	    type->formattype != m_mt.formattype || type->cbFormat != m_mt.cbFormat ||
	    !type->pbFormat || memcmp(type->pbFormat, m_mt.pbFormat, m_mt.cbFormat) != 0)
		return E_INVALIDARG;
	return S_OK;
}

HRESULT CVAudioStream::DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request)
{
	std::lock_guard<std::recursive_mutex> lock(m_pFilter->StateLock());
	if (!allocator || !request || !m_mt.pbFormat)
		return E_POINTER;
	request->cBuffers = kDefaultBuffers;
	request->cbBuffer = kAudioPayloadBytes;
	if (suggested_allocator.cBuffers > 0)
		request->cBuffers = suggested_allocator.cBuffers;
	if (suggested_allocator.cbBuffer > 0)
		request->cbBuffer =
			std::clamp(suggested_allocator.cbBuffer / kFrameBytes * kFrameBytes,
				   kShortestBuffer, kLongestBuffer);
	if (suggested_allocator.cbAlign > 0)
		request->cbAlign = suggested_allocator.cbAlign;
	if (suggested_allocator.cbPrefix > 0)
		request->cbPrefix = suggested_allocator.cbPrefix;
	ALLOCATOR_PROPERTIES actual;
	HRESULT hr = allocator->SetProperties(request, &actual);
	if (SUCCEEDED(hr) && actual.cbBuffer < request->cbBuffer)
		return E_FAIL;
	if (SUCCEEDED(hr))
		in_use = actual;
	return hr;
}

STDMETHODIMP CVAudioStream::SetFormat(AM_MEDIA_TYPE *type)
{
	if (CheckMediaType(type) != S_OK)
		return E_FAIL;
	// The type is the one the pin has, so there is nothing to store; a client still
	// expects a connected pin to be reconnected with it.
	reconnect_pin(this, m_pFilter);
	return S_OK;
}

STDMETHODIMP CVAudioStream::GetFormat(AM_MEDIA_TYPE **type)
{
	if (!type)
		return E_POINTER;
	*type = CreateMediaType(&m_mt);
	return *type ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CVAudioStream::GetNumberOfCapabilities(int *count, int *size)
{
	if (!count || !size)
		return E_POINTER;
	*count = 1;
	*size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
	return S_OK;
}

STDMETHODIMP CVAudioStream::GetStreamCaps(int, AM_MEDIA_TYPE **type, BYTE *caps)
{
	// Every index describes the one format.
	if (!type || !caps)
		return E_POINTER;
	AM_MEDIA_TYPE *copy = CreateMediaType(&m_mt);
	if (!copy)
		return E_OUTOFMEMORY;
	*reinterpret_cast<WAVEFORMATEX *>(copy->pbFormat) = kFormat;
	HRESULT hr = CreateAudioMediaType(&kFormat, copy, FALSE);
	*type = copy;

	auto *config = reinterpret_cast<AUDIO_STREAM_CONFIG_CAPS *>(caps);
	*config = AUDIO_STREAM_CONFIG_CAPS{};
	config->guid = MEDIATYPE_Audio;
	config->MinimumChannels = kAudioChannels;
	config->MaximumChannels = kAudioChannels;
	config->ChannelsGranularity = kAudioChannels;
	config->MinimumBitsPerSample = kAudioBitsPerSample;
	config->MaximumBitsPerSample = kAudioBitsPerSample;
	config->BitsPerSampleGranularity = kAudioBitsPerSample;
	config->MinimumSampleFrequency = kAudioSampleRate;
	config->MaximumSampleFrequency = kAudioSampleRate;
	config->SampleFrequencyGranularity = kAudioSampleRate;
	return hr;
}

STDMETHODIMP CVAudioStream::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES *properties)
{
	if (!properties)
		return E_POINTER;
	if (IsConnected())
		return VFW_E_ALREADY_CONNECTED;
	suggested_allocator = *properties;
	return S_OK;
}

STDMETHODIMP CVAudioStream::GetAllocatorProperties(ALLOCATOR_PROPERTIES *properties)
{
	if (!properties)
		return E_POINTER;
	if (!IsConnected())
		return VFW_E_NOT_CONNECTED;
	*properties = in_use;
	return S_OK;
}
