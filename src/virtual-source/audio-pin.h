// The audio device's output pin "Audio": 16-bit stereo PCM at 44,100 Hz, the format the
// audio ring carries. Its worker thread hands out the ring's blocks stamped from the
// ring's own timestamps, and silence on a contiguous time line while there are none.
#pragma once

#include <dshow.h>

#include <cstdint>

#include "capture-pin.h"
#include "ring-reader.h"
#include "writer-watch.h"

class CVAudio;

class CVAudioStream : public CCapturePin, public IAMBufferNegotiation
{
public:
	CVAudioStream(HRESULT *phr, CVAudio *parent, const wchar_t *name);

	// One IUnknown for IPin, IQualityControl and the three capture interfaces.
	STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
	STDMETHODIMP_(ULONG) AddRef() override;
	STDMETHODIMP_(ULONG) Release() override;

	// IAMStreamConfig: one format, which cannot be changed.
	STDMETHODIMP SetFormat(AM_MEDIA_TYPE *type) override;
	STDMETHODIMP GetFormat(AM_MEDIA_TYPE **type) override;
	STDMETHODIMP GetNumberOfCapabilities(int *count, int *size) override;
	STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps) override;

	// IAMBufferNegotiation: the client's wishes for the sample buffers.
	STDMETHODIMP SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES *properties) override;
	STDMETHODIMP GetAllocatorProperties(ALLOCATOR_PROPERTIES *properties) override;

	HRESULT GetMediaType(CMediaType *type) override;
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *type) override;
	HRESULT DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;

protected:
	HRESULT FillBuffer(IMediaSample *sample) override;
	HRESULT OnThreadCreate() override;
	HRESULT OnThreadDestroy() override;

private:
	void OpenRing(uint64_t clock);
	void Resynchronise(uint64_t now);
	bool PullBlock(uint64_t *timestamp, int *misses);
	void StampBlock(uint64_t timestamp, uint64_t now);
	void WatchWriter(uint64_t clock, int misses);
	void CloseRing();

	FrameRing ring{};
	WriterWatch watch;

	// Streaming state, touched only by the worker thread. Times are in 100-ns units
	// from the start of the run; clock_start is the device clock at its first sample.
	uint64_t base_timestamp = 0; // ring timestamp (ns) of the first block since opening
	uint64_t base_time = 0;      // the stream time base_timestamp maps to
	uint64_t resync_threshold = 0;
	uint64_t clock_start = 0;
	uint64_t next_start = 0; // start of the next sample, stop of the last one

	// The block pulled last. A sample buffer smaller than a block gets part of it, and
	// the following samples the rest, each stamped with its own place in time.
	uint8_t block[kAudioPayloadBytes];
	uint32_t block_bytes = 0;
	uint32_t block_sent = 0;
	uint64_t block_time = 0; // stream time of the block's first byte

	// What the client suggested; -1 where it did not.
	ALLOCATOR_PROPERTIES suggested_allocator = {-1, -1, -1, -1};
};
