// The camera's output pin "Video": YUY2 in a VIDEOINFOHEADER at the size and rate the
// client picks from a list that starts with what the ring's writer produces. Its worker
// thread delivers the ring's frames scaled to that size at the ring's pace, and grey
// pictures on the same time line while there is no frame.
#pragma once

#include <dshow.h>

#include <cstdint>
#include <vector>

#include "capture-pin.h"
#include "ring-reader.h"
#include "writer-watch.h"

class CVCam;

class CVCamStream : public CCapturePin
{
public:
	CVCamStream(HRESULT *phr, CVCam *parent, const wchar_t *name, int32_t ring_kind);

	// IAMStreamConfig
	STDMETHODIMP SetFormat(AM_MEDIA_TYPE *type) override;
	STDMETHODIMP GetFormat(AM_MEDIA_TYPE **type) override;
	STDMETHODIMP GetNumberOfCapabilities(int *count, int *size) override;
	STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps) override;

	HRESULT GetMediaType(int position, CMediaType *type) override;
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *type) override;
	HRESULT DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;

	// The worker thread's hooks; public so that a benchmark can fill single samples.
	HRESULT FillBuffer(IMediaSample *sample) override;
	HRESULT OnThreadCreate() override;
	HRESULT OnThreadDestroy() override;

private:
	struct FormatEntry {
		uint32_t width;
		uint32_t height;
		uint64_t interval;
	};

	void OpenRing(uint64_t clock, const VIDEOINFOHEADER &format);
	void Pace(uint64_t now, const VIDEOINFOHEADER &format);
	bool PullFrame(uint8_t *data, uint64_t *timestamp, int *tries);
	void StampFrame(uint64_t timestamp, uint64_t now, uint64_t *start);
	void WatchWriter(uint64_t clock, int tries);
	void CloseRing();

	// Offered formats, the preferred one first. Guarded by the filter's state lock:
	// client threads read them while another may add one through SetFormat.
	std::vector<FormatEntry> formats;

	FrameRing ring{};
	const int32_t ring_kind;
	ScaleContext scale{};

	// Streaming state, touched only by the worker thread. Times are in 100-ns units;
	// `now` values are relative to clock_start, sample times start at 0.
	int32_t max_tries = 0;
	uint64_t base_timestamp = 0; // ring timestamp (ns) of the first frame since opening
	uint64_t base_time = 0;      // the sample time base_timestamp maps to
	uint64_t ring_interval = 0;  // the ring's frame interval, duration of a live frame
	uint64_t clock_start = 0;    // device clock at the first sample of the period
	uint64_t resync_threshold = 0;
	uint64_t next_start = 0; // start of the next sample, end of the last one

	// Lets go of a ring whose writer died without closing it.
	WriterWatch watch;

	// What the construction probe found, after the minimum-size rules.
	bool probe_ok = false;
	uint32_t probed_width = 0;
	uint32_t probed_height = 0;
};
