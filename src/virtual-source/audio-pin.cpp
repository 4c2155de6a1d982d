#include "audio-pin.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "audio-filter.h"
#include "device-clock.h"
#include "media-type-helpers.h"
#include "pin-reconnect.h"
#include "ring-atomic.h"

namespace
{

constexpr uint32_t kSampleRate = 44100;
constexpr uint16_t kChannels = 2;
constexpr uint16_t kBitsPerSample = 16;

// A block that does not come within this many polls, 5 ms apart, becomes silence, and
// the ring is closed and looked at afresh on the next sample.
constexpr DWORD kPollMs = 5;
constexpr int kMaxMisses = 21;

// Two sample buffers: the capture graph builder puts a smart tee behind a pin without a
// preview pin, and Wine's copies each sample into another buffer of our allocator while
// we still hold the first; with a single buffer it would wait for ever.
constexpr long kDefaultBuffers = 2;

// Without a ring at the first sample, a second of lag is what the pin lets pass.
constexpr uint64_t kDefaultResync = 10000000;

constexpr WAVEFORMATEX kFormat = {
	WAVE_FORMAT_PCM, kChannels, kSampleRate, kAudioBytesPerSecond, kAudioBytesPerFrame,
	kBitsPerSample,  0};

// How long `bytes` of the format last, in 100-ns units, truncated.
uint64_t duration(uint64_t bytes)
{
	return bytes * 10000000 / kAudioBytesPerSecond;
}

} // namespace

CVAudioStream::CVAudioStream(HRESULT *phr, CVAudio *parent, const wchar_t *name)
    : CCapturePin(phr, parent, name)
{
	ring.index = -1;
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
		request->cbBuffer = suggested_allocator.cbBuffer;
	if (suggested_allocator.cbAlign > 0)
		request->cbAlign = suggested_allocator.cbAlign;
	if (suggested_allocator.cbPrefix > 0)
		request->cbPrefix = suggested_allocator.cbPrefix;
	ALLOCATOR_PROPERTIES actual;
	HRESULT hr = allocator->SetProperties(request, &actual);
	if (SUCCEEDED(hr) && actual.cbBuffer < request->cbBuffer)
		return E_FAIL;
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
	config->MinimumChannels = kChannels;
	config->MaximumChannels = kChannels;
	config->ChannelsGranularity = kChannels;
	config->MinimumBitsPerSample = kBitsPerSample;
	config->MaximumBitsPerSample = kBitsPerSample;
	config->BitsPerSampleGranularity = kBitsPerSample;
	config->MinimumSampleFrequency = kSampleRate;
	config->MaximumSampleFrequency = kSampleRate;
	config->SampleFrequencyGranularity = kSampleRate;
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
	*properties = suggested_allocator;
	return S_OK;
}

HRESULT CVAudioStream::OnThreadCreate()
{
	base_timestamp = 0;
	base_time = 0;
	next_start = 0;
	clock_start = 0;
	// What is left of a block from the last run belongs to its time line.
	block_bytes = 0;
	block_sent = 0;
	return S_OK;
}

HRESULT CVAudioStream::OnThreadDestroy()
{
	if (ring.header)
		ring_close_reader(&ring, nullptr);
	return S_OK;
}

HRESULT CVAudioStream::FillBuffer(IMediaSample *sample)
{
	BYTE *data = nullptr;
	if (FAILED(sample->GetPointer(&data)) || !data)
		return E_UNEXPECTED;
	const uint32_t capacity = uint32_t(std::max<long>(sample->GetSize(), 0));
	uint64_t now;
	if (clock_start == 0) {
		clock_start = clock_elapsed(0);
		now = 0;
	} else {
		now = clock_elapsed(clock_start);
	}
	const uint64_t clock = clock_start + now;

	if (block_sent == block_bytes) {
		if (!ring.header && watch.may_open(clock))
			OpenRing(clock);
		Resynchronise(now);
		uint64_t timestamp = 0;
		int misses = 0;
		if (PullBlock(&timestamp, &misses))
			StampBlock(timestamp, now);
		if (ring.header)
			WatchWriter(clock, misses);
	}

	uint64_t start, stop;
	if (block_sent < block_bytes) {
		const uint32_t length = std::min(capacity, block_bytes - block_sent);
		memcpy(data, block + block_sent, length);
		start = block_time + duration(block_sent);
		block_sent += length;
		stop = block_time + duration(block_sent);
		sample->SetActualDataLength(long(length));
	} else {
		const long handed_out = std::max<long>(sample->GetActualDataLength(), 0);
		const uint32_t length = std::min(uint32_t(handed_out), capacity);
		memset(data, 0, length);
		start = next_start;
		stop = start + duration(length);
	}
	next_start = stop;
	REFERENCE_TIME sample_start = REFERENCE_TIME(start), sample_stop = REFERENCE_TIME(stop);
	sample->SetTime(&sample_start, &sample_stop);
	sample->SetSyncPoint(TRUE);
	return S_OK;
}

void CVAudioStream::OpenRing(uint64_t clock)
{
	if (!ring_open_reader(&ring, KindAudio))
		return;
	// A ring with nothing new since the pin let go of it holds only old sound.
	if (!watch.opened(ring, clock))
		ring_close_reader(&ring, nullptr);
}

void CVAudioStream::Resynchronise(uint64_t now)
{
	if (resync_threshold == 0) {
		// Set once in the pin's life: the span of the ring, slot count x 4096 bytes
		// (reduced to x 102,400,000 / 441, which no slot count can overflow).
		resync_threshold = kDefaultResync;
		if (ring.header) {
			const int32_t slots = ring_load(&ring.header->slot_count);
			if (slots > 0)
				resync_threshold = uint64_t(slots) * 102400000 / 441;
		}
		return;
	}
	// Far behind, for example after the client held a sample: live sound jumps to
	// where the picture is, silence to now.
	if (now >= next_start && now - next_start > resync_threshold) {
		if (ring.header)
			ring_seek_start(&ring);
		else
			next_start = now;
	}
}

bool CVAudioStream::PullBlock(uint64_t *timestamp, int *misses)
{
	if (!ring.header)
		return false;
	while (*misses < kMaxMisses && ring_read_state(&ring) == RingReady) {
		if (ring_pull_audio(&ring, block, kAudioPayloadBytes, timestamp)) {
			block_bytes = std::min<uint32_t>(ring.last_width, kAudioPayloadBytes);
			block_sent = 0;
			return true;
		}
		Sleep(kPollMs);
		++*misses;
	}
	return false;
}

void CVAudioStream::StampBlock(uint64_t timestamp, uint64_t now)
{
	// Blocks keep the spacing of their ring timestamps; the first one since the ring
	// was opened continues the time line where it is.
	if (base_timestamp == 0) {
		base_timestamp = timestamp;
		base_time = next_start;
	}
	block_time = (timestamp - base_timestamp) / 100 + base_time;
	// Ring timestamps are outside input. One that went backwards or leapt far ahead
	// would make the samples due in the distant future, and a renderer would hold
	// them until then: such a block starts a new time base where the line is.
	if (block_time > std::max(now, next_start) + resync_threshold) {
		base_timestamp = timestamp;
		base_time = next_start;
		block_time = next_start;
	}
}

void CVAudioStream::WatchWriter(uint64_t clock, int misses)
{
	const bool silent = watch.silent(ring, clock);
	if (silent || misses >= kMaxMisses || ring_read_state(&ring) == RingStopped)
		CloseRing();
}

void CVAudioStream::CloseRing()
{
	ring_close_reader(&ring, nullptr);
	base_timestamp = 0;
	base_time = 0;
}
