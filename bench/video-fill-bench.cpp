// The camera pin's FillBuffer on a live ring, 1920 x 1080 NV12 into a 1920 x 1080 YUY2
// sample (the host's default format at the first size the pin offers), against the bare
// conversion call, a pull of the same slot by a reader of its own. The filter runs
// without a graph, and its samples are asked for more slowly than its 60 frames a second,
// so each one is already due: FillBuffer never waits, and what is measured is its own
// work around the conversion.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench-timer.h"
#include "device-clock.h"
#include "media-type.h"
#include "ring-reader.h"
#include "ring-writer.h"
#include "test-pattern.h"
#include "video-filter.h"
#include "video-pin.h"

namespace
{

constexpr int32_t kRingWidth = 1920, kRingHeight = 1080, kSlots = 10;
constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int kCalls = 400;
// The writer's frames are this far apart, and so are the calls; the pin asks for one
// every 16.7 ms.
constexpr DWORD kFrameMs = 20;

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

void make_type(CMediaType *type)
{
	type->majortype = MEDIATYPE_Video;
	type->subtype = MEDIASUBTYPE_YUY2;
	type->formattype = FORMAT_VideoInfo;
	auto *format = reinterpret_cast<VIDEOINFOHEADER *>(
		type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
	format->AvgTimePerFrame = 166666;
	format->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
	format->bmiHeader.biWidth = kWidth;
	format->bmiHeader.biHeight = kHeight;
	format->bmiHeader.biPlanes = 1;
	format->bmiHeader.biBitCount = 16;
	format->bmiHeader.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
	format->bmiHeader.biSizeImage = kWidth * kHeight * 2;
}

} // namespace

int main()
{
	CoInitialize(nullptr);
	FrameRing ring{};
	if (!ring_create_writer(&ring, KindVideo1, kPixFmtNV12, kRingWidth, kRingHeight,
				kFrameMs * 1000000ull, kSlots)) {
		fprintf(stderr, "cannot create the ring\n");
		return 1;
	}
	std::vector<uint8_t> y(size_t(kRingWidth) * kRingHeight), uv(y.size() / 2);
	for (int32_t row = 0; row < kRingHeight; row++) {
		for (int32_t x = 0; x < kRingWidth; x++) {
			const YuvColour c = bars_colour(x, row, kRingWidth, kRingHeight);
			y[size_t(row) * kRingWidth + x] = c.y;
			if (x % 2 == 0 && row % 2 == 0) {
				uv[size_t(row / 2) * kRingWidth + x] = c.u;
				uv[size_t(row / 2) * kRingWidth + x + 1] = c.v;
			}
		}
	}
	const uint8_t *planes[2] = {y.data(), uv.data()};
	const uint32_t lines[2] = {uint32_t(kRingWidth), uint32_t(kRingWidth)};
	// Frames are stamped with the device clock, as the host stamps its own, so that the
	// pin learns the writer's clock from them.
	auto push = [&] {
		ring_push_video(&ring, lines, kRingWidth, kRingHeight, planes,
				clock_elapsed(0) * 100);
	};
	for (int i = 0; i < kSlots; i++) {
		push();
		Sleep(kFrameMs);
	}

	HRESULT hr = S_OK;
	CUnknown *object = CVCam::CreateCamera1(nullptr, &hr);
	IBaseFilter *filter = nullptr;
	object->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&filter));
	auto *pin = static_cast<CVCamStream *>(static_cast<CSource *>(filter)->GetPin(0));
	CMediaType type;
	make_type(&type);
	pin->SetMediaType(&type);

	IMemAllocator *allocator = nullptr;
	CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
			 reinterpret_cast<void **>(&allocator));
	ALLOCATOR_PROPERTIES wanted = {1, kWidth * kHeight * 2, 1, 0}, actual;
	allocator->SetProperties(&wanted, &actual);
	allocator->Commit();
	IMediaSample *sample = nullptr;
	allocator->GetBuffer(&sample, nullptr, nullptr, 0);
	BYTE *data = nullptr;
	sample->GetPointer(&data);

	FrameRing reader{};
	reader.index = -1;
	ring_open_reader(&reader, KindVideo1);
	ScaleContext bare{nullptr, kPixFmtYUYV422, kWidth, kHeight, 0, 0, kWidth * 2};
	std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 2);

	// Running, with no reference clock and no worker thread (the pin is not connected):
	// this thread fills the samples.
	filter->Run(0);
	pin->OnThreadCreate();
	// The first samples open the ring, learn the writer's clock and build the scaler.
	for (int i = 0; i < 2 * kSlots; i++) {
		push();
		Sleep(kFrameMs);
		pin->FillBuffer(sample);
	}
	std::vector<double> fill, pull;
	int grey = 0;
	for (int i = 0; i < kCalls; i++) {
		// A new frame before each turn, so that the pin sees a live writer. Both then
		// convert a slot behind the newest, taking turns at going first so that
		// neither always finds the frame in the cache.
		push();
		Sleep(kFrameMs);
		const RingHeader *header = ring.header;
		const int32_t slot = (header->write_index - header->delay_frames + kSlots) % kSlots;
		auto time_pull = [&] {
			reader.index = slot;
			uint64_t ts;
			const auto start = std::chrono::steady_clock::now();
			ring_pull_video(&reader, &bare, picture.data(), &ts);
			pull.push_back(seconds_since(start));
		};
		if (i % 2 == 0)
			time_pull();
		const auto start = std::chrono::steady_clock::now();
		pin->FillBuffer(sample);
		fill.push_back(seconds_since(start));
		if (i % 2 == 1)
			time_pull();
		grey += data[0] == 127;
	}
	pin->OnThreadDestroy();
	filter->Stop();

	const double base = median(pull), measured = median(fill);
	report_time("pull nv12 1080p to yuy2 1080p", base);
	report_time("FillBuffer nv12 1080p to yuy2 1080p", measured);
	report_ratio("FillBuffer/pull", measured / base, "<= 1.1");
	if (grey)
		printf("warning: %d of %d samples were grey, not live\n", grey, kCalls);

	ring_close_reader(&reader, &bare);
	sample->Release();
	allocator->Decommit();
	allocator->Release();
	filter->Release();
	ring_close_writer(&ring);
	CoUninitialize();
	return grey ? 1 : 0;
}
