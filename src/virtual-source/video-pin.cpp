#include "video-pin.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "device-clock.h"
#include "media-type-helpers.h"
#include "pin-reconnect.h"
#include "ring-atomic.h"
#include "video-filter.h"

namespace
{

// Clients may pick 10 to 60 frames per second; the defaults and the advertised caps
// are 30.
constexpr uint64_t kDefaultInterval = 333333;
constexpr int64_t kShortestInterval = 166666;
constexpr int64_t kLongestInterval = 1000000;

constexpr DWORD kYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
// Luma and both chroma values at 127: a uniform mid-grey in YUY2.
constexpr int kGreyByte = 127;

// A ring frame that does not come within a few polls becomes a grey sample.
constexpr DWORD kPollMs = 5;
// More failed polls than this in one sample close the ring.
constexpr int kTriesBeforeClose = 20;
// The longest single wait for a sample's due time. Ring timestamps are outside input;
// one that puts the next sample far ahead must not park the worker, or the client's
// Stop would hang with it.
constexpr uint64_t kLongestWait = 10000000;

// Sizes below 320 x 240 are offered enlarged with their aspect ratio, and with an even
// number of lines, because clients refuse smaller ones. The arithmetic is 64-bit and the
// result must fit a sample buffer, so that a ring of absurd proportions (the header is
// outside input) is not offered at a wrapped size.
bool offered_size(uint32_t ring_width, uint32_t ring_height, uint32_t *width, uint32_t *height)
{
	uint64_t w = ring_width, h = ring_height;
	if (h < 240) {
		w = w * 240 / h;
		h = 240;
	}
	if (w < 320) {
		h = h * 320 / w;
		w = 320;
	}
	if (h % 2)
		h++;
	if (w * h * 2 > 0x7fffffff)
		return false;
	*width = uint32_t(w);
	*height = uint32_t(h);
	return true;
}

HRESULT make_media_type(uint32_t width, uint32_t height, uint64_t interval, CMediaType *type)
{
	type->Clear();
	type->majortype = MEDIATYPE_Video;
	type->subtype = MEDIASUBTYPE_YUY2;
	type->formattype = FORMAT_VideoInfo;
	type->bFixedSizeSamples = TRUE;
	type->bTemporalCompression = FALSE;
	auto *format = reinterpret_cast<VIDEOINFOHEADER *>(
		type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
	if (!format)
		return E_OUTOFMEMORY;
	format->AvgTimePerFrame = REFERENCE_TIME(interval);
	BITMAPINFOHEADER &bitmap = format->bmiHeader;
	bitmap.biSize = sizeof(BITMAPINFOHEADER);
	bitmap.biWidth = LONG(width);
	bitmap.biHeight = LONG(height);
	bitmap.biPlanes = 1;
	bitmap.biBitCount = 16;
	bitmap.biCompression = kYUY2;
	bitmap.biSizeImage = width * height * 2;
	type->lSampleSize = bitmap.biSizeImage;
	return S_OK;
}

const VIDEOINFOHEADER &video_format(const AM_MEDIA_TYPE &type)
{
	return *reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat);
}

} // namespace

CVCamStream::CVCamStream(HRESULT *phr, CVCam *parent, const wchar_t *name, int32_t ring_kind)
    : CCapturePin(phr, parent, name), ring_kind(ring_kind)
{
	ring.index = -1;
	try {
		formats = {{1920, 1080, kDefaultInterval},
			   {1280, 720, kDefaultInterval},
			   {960, 540, kDefaultInterval},
			   {640, 360, kDefaultInterval}};
		// The writer's own size and rate come first, when a writer runs at a rate
		// that clients can take.
		int32_t ring_format;
		uint32_t width, height;
		uint64_t interval;
		if (ring_probe(ring_kind, &ring_format, &width, &height, &interval) &&
		    interval >= uint64_t(kShortestInterval) &&
		    interval <= uint64_t(kLongestInterval) &&
		    offered_size(width, height, &probed_width, &probed_height)) {
			formats.insert(formats.begin(), {probed_width, probed_height, interval});
			probe_ok = true;
		}
	} catch (const std::bad_alloc &) {
		*phr = E_OUTOFMEMORY;
		return;
	}
	const FormatEntry &first = formats.front();
	HRESULT hr = make_media_type(first.width, first.height, first.interval, &m_mt);
	if (FAILED(hr))
		*phr = hr;
}

HRESULT CVCamStream::GetMediaType(int position, CMediaType *type)
{
	std::lock_guard<std::recursive_mutex> lock(m_pFilter->StateLock());
	if (position < 0 || size_t(position) >= formats.size())
		return E_INVALIDARG;
	const FormatEntry &entry = formats[size_t(position)];
	return make_media_type(entry.width, entry.height, entry.interval, type);
}

HRESULT CVCamStream::CheckMediaType(const AM_MEDIA_TYPE *type)
{
	if (!type)
		return E_FAIL;
	if (type->majortype != MEDIATYPE_Video || type->formattype != FORMAT_VideoInfo ||
	    type->subtype != MEDIASUBTYPE_YUY2)
		return E_INVALIDARG;
	// Everything below reads the format block, which comes from the client.
	if (!type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER))
		return E_INVALIDARG;
	const VIDEOINFOHEADER &format = video_format(*type);
	if (format.AvgTimePerFrame < kShortestInterval || format.AvgTimePerFrame > kLongestInterval)
		return E_INVALIDARG;
	const int64_t width = format.bmiHeader.biWidth, height = format.bmiHeader.biHeight;
	if (width < 320 || height < 240 || width > 4096)
		return E_INVALIDARG;
	if (width * 9 == height * 16 || width * 3 == height * 4)
		return S_OK;
	if (probe_ok && width == probed_width && height == probed_height)
		return S_OK;
	return E_INVALIDARG;
}

HRESULT CVCamStream::DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request)
{
	if (!allocator || !request)
		return E_POINTER;
	std::lock_guard<std::recursive_mutex> lock(m_pFilter->StateLock());
	// Every sample gets width x height x 2 bytes of picture, whatever biSizeImage the
	// client put in its type (many pass 0).
	const BITMAPINFOHEADER &bitmap = video_format(m_mt).bmiHeader;
	const int64_t picture = int64_t(bitmap.biWidth) * bitmap.biHeight * 2;
	const int64_t bytes = std::max<int64_t>(bitmap.biSizeImage, picture);
	if (bytes > 0x7fffffff)
		return E_FAIL;
	// Two buffers, not one: the Smart Tee that ICaptureGraphBuilder2 puts behind a
	// capture pin without a preview pin may copy each sample into a buffer of this same
	// allocator while we still hold ours, and with a single buffer that never comes.
	// A client that keeps both samples holds up the worker, and the pacing catches up
	// on the lag afterwards.
	request->cBuffers = 2;
	request->cbBuffer = LONG(bytes);
	ALLOCATOR_PROPERTIES actual;
	HRESULT hr = allocator->SetProperties(request, &actual);
	if (FAILED(hr))
		return hr;
	return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

STDMETHODIMP CVCamStream::SetFormat(AM_MEDIA_TYPE *type)
{
	if (!type)
		return E_FAIL;
	{
		std::lock_guard<std::recursive_mutex> lock(m_pFilter->StateLock());
		if (m_pFilter->State() != State_Stopped)
			return E_FAIL;
		if (CheckMediaType(type) != S_OK)
			return E_FAIL;
		const VIDEOINFOHEADER &format = video_format(*type);
		try {
			formats.insert(formats.begin(), {uint32_t(format.bmiHeader.biWidth),
							 uint32_t(format.bmiHeader.biHeight),
							 uint64_t(format.AvgTimePerFrame)});
		} catch (const std::bad_alloc &) {
			return E_OUTOFMEMORY;
		}
	}
	// The new format is now the first one offered; a reconnection picks it up.
	reconnect_pin(this, m_pFilter);
	return S_OK;
}

STDMETHODIMP CVCamStream::GetFormat(AM_MEDIA_TYPE **type)
{
	if (!type)
		return E_POINTER;
	std::lock_guard<std::recursive_mutex> lock(m_pFilter->StateLock());
	*type = CreateMediaType(&m_mt);
	return *type ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CVCamStream::GetNumberOfCapabilities(int *count, int *size)
{
	if (!count || !size)
		return E_POINTER;
	std::lock_guard<std::recursive_mutex> lock(m_pFilter->StateLock());
	*count = int(formats.size());
	*size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
	return S_OK;
}

STDMETHODIMP CVCamStream::GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps)
{
	std::lock_guard<std::recursive_mutex> lock(m_pFilter->StateLock());
	if (index < 0 || size_t(index) >= formats.size())
		return E_INVALIDARG;
	if (!type || !caps)
		return E_POINTER;
	const FormatEntry &entry = formats[size_t(index)];
	const LONG width = LONG(entry.width), height = LONG(entry.height);

	// Every entry is described as one fixed size at 30 frames per second.
	AM_MEDIA_TYPE *copy = CreateMediaType(&m_mt);
	if (!copy)
		return E_OUTOFMEMORY;
	auto *format = reinterpret_cast<VIDEOINFOHEADER *>(copy->pbFormat);
	format->AvgTimePerFrame = kDefaultInterval;
	format->rcSource = RECT{};
	format->rcTarget = RECT{};
	BITMAPINFOHEADER &bitmap = format->bmiHeader;
	bitmap.biSize = sizeof(BITMAPINFOHEADER);
	bitmap.biWidth = width;
	bitmap.biHeight = height;
	bitmap.biPlanes = 1;
	bitmap.biBitCount = 16;
	bitmap.biCompression = kYUY2;
	bitmap.biSizeImage = entry.width * entry.height * 2;
	bitmap.biClrImportant = 0;
	copy->majortype = MEDIATYPE_Video;
	copy->subtype = MEDIASUBTYPE_YUY2;
	copy->formattype = FORMAT_VideoInfo;
	copy->bTemporalCompression = FALSE;
	copy->bFixedSizeSamples = FALSE;
	copy->lSampleSize = bitmap.biSizeImage;
	*type = copy;

	auto *config = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS *>(caps);
	*config = VIDEO_STREAM_CONFIG_CAPS{};
	config->guid = FORMAT_VideoInfo;
	config->InputSize = SIZE{width, height};
	config->MinCroppingSize = SIZE{width, height};
	config->MaxCroppingSize = SIZE{width, height};
	config->CropGranularityX = width;
	config->CropGranularityY = height;
	config->MinOutputSize = SIZE{width, height};
	config->MaxOutputSize = SIZE{width, height};
	config->MinFrameInterval = kDefaultInterval;
	config->MaxFrameInterval = kDefaultInterval;
	// Big sizes have more bits per second than the LONG field holds; they get its
	// largest value rather than a wrapped one.
	const uint64_t bits =
		(10000000 / kDefaultInterval) * uint64_t(entry.width) * entry.height * 16;
	config->MinBitsPerSecond = LONG(std::min<uint64_t>(bits, 0x7fffffff));
	config->MaxBitsPerSecond = config->MinBitsPerSecond;
	return S_OK;
}

HRESULT CVCamStream::OnThreadCreate()
{
	next_start = 0;
	base_timestamp = 0;
	base_time = 0;
	clock_start = 0;
	return S_OK;
}

HRESULT CVCamStream::OnThreadDestroy()
{
	if (ring.header)
		ring_close_reader(&ring, &scale);
	return S_OK;
}

HRESULT CVCamStream::FillBuffer(IMediaSample *sample)
{
	BYTE *data = nullptr;
	if (FAILED(sample->GetPointer(&data)) || !data)
		return E_UNEXPECTED;
	uint64_t now;
	if (clock_start == 0) {
		clock_start = clock_elapsed(0);
		now = 0;
	} else {
		now = clock_elapsed(clock_start);
	}
	const uint64_t clock = clock_start + now;
	const VIDEOINFOHEADER &format = video_format(m_mt);

	if (!ring.mapping && watch.may_open(clock))
		OpenRing(clock, format);
	Pace(now, format);

	uint64_t timestamp = 0;
	int tries = 0;
	uint64_t start, duration;
	if (PullFrame(data, &timestamp, &tries)) {
		StampFrame(timestamp, now, &start);
		duration = ring_interval;
	} else {
		memset(data, kGreyByte, size_t(sample->GetActualDataLength()));
		start = next_start;
		duration = uint64_t(format.AvgTimePerFrame);
	}
	if (ring.header)
		WatchWriter(clock, tries);

	next_start = start + duration;
	REFERENCE_TIME sample_start = REFERENCE_TIME(start),
		       sample_end = REFERENCE_TIME(next_start);
	sample->SetTime(&sample_start, &sample_end);
	sample->SetSyncPoint(TRUE);
	return S_OK;
}

void CVCamStream::OpenRing(uint64_t clock, const VIDEOINFOHEADER &format)
{
	if (!ring_open_reader(&ring, ring_kind))
		return;
	// A ring with nothing new since the pin let go of it holds only old pictures.
	if (!watch.opened(ring, clock)) {
		ring_close_reader(&ring, &scale);
		return;
	}

	int32_t ring_format;
	uint32_t width, height;
	if (!ring_probe(ring_kind, &ring_format, &width, &height, &ring_interval))
		ring_interval = ring_load(&ring.header->frame_interval_ns) / 100;
	scale.dst_format = kPixFmtYUYV422;
	scale.dst_width = format.bmiHeader.biWidth;
	scale.dst_height = format.bmiHeader.biHeight;
	scale.dst_stride = format.bmiHeader.biWidth * 2;
	resync_threshold = 0;
	// 0.6 polls per millisecond of frame interval: with 5 ms between polls the pin
	// waits up to about three frame intervals for a frame.
	max_tries = (3 * int32_t(format.AvgTimePerFrame)) / 50000;
}

void CVCamStream::Pace(uint64_t now, const VIDEOINFOHEADER &format)
{
	if (resync_threshold == 0) {
		// A new time line: measure how far it may lag, and deliver this one at once.
		if (ring.header)
			resync_threshold = uint64_t(uint32_t(ring_load(&ring.header->slot_count))) *
					   ring_load(&ring.header->frame_interval_ns) / 100;
		// A ring without a frame interval must not leave the threshold at 0, which
		// would skip every wait.
		if (resync_threshold == 0)
			resync_threshold = 10 * uint64_t(format.AvgTimePerFrame);
	} else if (next_start > now) {
		clock_wait_until(std::min(next_start, now + kLongestWait), clock_start);
	} else if (now - next_start > resync_threshold) {
		// Far behind, for example after the client held a sample: a live stream
		// jumps to its delay behind the writer, a grey one to now.
		if (ring.header)
			ring_seek_start(&ring);
		else
			next_start = now;
	}
}

bool CVCamStream::PullFrame(uint8_t *data, uint64_t *timestamp, int *tries)
{
	if (!ring.header)
		return false;
	while (*tries < max_tries && ring_read_state(&ring) == RingReady) {
		if (ring_pull_video(&ring, &scale, data, timestamp))
			return true;
		Sleep(kPollMs);
		++*tries;
	}
	return false;
}

void CVCamStream::StampFrame(uint64_t timestamp, uint64_t now, uint64_t *start)
{
	// Live frames keep the spacing of their ring timestamps; the first one since the
	// ring was opened continues the time line where it is.
	if (base_timestamp == 0) {
		base_timestamp = timestamp;
		base_time = next_start;
	}
	*start = base_time + (timestamp - base_timestamp) / 100;
	// Ring timestamps are outside input. One that went backwards or leapt far ahead
	// would make the sample due in the distant future, and a renderer would hold it
	// until then: such a frame starts a new time base where the line is.
	if (*start > std::max(now, next_start) + resync_threshold) {
		base_timestamp = timestamp;
		base_time = next_start;
		*start = next_start;
	}
}

void CVCamStream::WatchWriter(uint64_t clock, int tries)
{
	// A writer that dies leaves its ring ready forever, and at 28.57 frames per second
	// and faster the count of failed polls never exceeds its limit: the watch closes
	// such a ring after a silence, whatever the rate.
	const bool silent = watch.silent(ring, clock);
	if (silent || tries > kTriesBeforeClose || ring_read_state(&ring) == RingStopped)
		CloseRing();
}

void CVCamStream::CloseRing()
{
	ring_close_reader(&ring, &scale);
	base_timestamp = 0;
	base_time = 0;
	resync_threshold = 0;
}
