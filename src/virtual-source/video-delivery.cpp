// Delivery of the camera pin: on the worker thread, one sample per negotiated frame
// interval of the graph's stream time, each carrying the ring frame whose time is nearest
// to the sample's, so that a client gets the rate it asked for whatever the writer's rate
// (frames are skipped for a slower client and shown again for a faster one), and grey
// while there is no writer, it has not filled its ring yet, or it stalled.
#include "video-pin.h"

#include <algorithm>
#include <cstring>

namespace
{

// Luma and both chroma values at 127: a uniform mid-grey in YUY2, NV12 and I420 alike.
constexpr int kGreyByte = 127;

// A frame more than this many frame intervals older than a sample is not shown again:
// the writer stalled, and the client sees grey until it goes on.
constexpr REFERENCE_TIME kStaleFrames = 3;

} // namespace

HRESULT CVCamStream::OnThreadCreate()
{
	started = false;
	locked = false;
	timeline.Restart();
	// The ring is closed and the scaler gone between streaming periods, and the type
	// does not change while the thread runs.
	const BITMAPINFOHEADER &bitmap = video_format(m_mt).bmiHeader;
	const int format = video_format_index(m_mt.subtype);
	scale.dst_format = kVideoFormats[format].pixel_format;
	scale.dst_width = bitmap.biWidth;
	scale.dst_height = bitmap.biHeight;
	scale.dst_stride = video_line_bytes(format, bitmap.biWidth);
	return S_OK;
}

HRESULT CVCamStream::OnThreadDestroy()
{
	const auto held = timeline.Hold();
	timeline.Close();
	return S_OK;
}

void CVCamStream::OnThreadPause()
{
	const auto held = timeline.Hold();
	timeline.Pause();
	locked = false;
}

void CVCamStream::OnFilterPause()
{
	timeline.LetGoWhenIdle();
}

HRESULT CVCamStream::FillBuffer(IMediaSample *sample)
{
	const auto held = timeline.Hold();
	BYTE *data = nullptr;
	if (FAILED(sample->GetPointer(&data)) || !data)
		return E_UNEXPECTED;
	const VIDEOINFOHEADER &format = video_format(m_mt);
	const REFERENCE_TIME interval = format.AvgTimePerFrame;
	const long picture =
		long(video_picture_bytes(video_format_index(m_mt.subtype), format.bmiHeader.biWidth,
					 format.bmiHeader.biHeight));
	// The buffer's own size bounds every write, whatever type the client attached.
	const long length = std::min(picture, sample->GetSize());

	const REFERENCE_TIME now = timeline.Now();
	if (!started) {
		// The first sample of a run belongs to stream time 0 at the earliest.
		next_start = std::max<REFERENCE_TIME>(now, 0);
		started = true;
	}
	// A client that kept its samples too long: the samples it could not take are left
	// out, so that each one still shows the frame of its own time.
	if (now - next_start > StreamTimeline::LagLimit(interval))
		next_start += (now - next_start) / interval * interval;
	if (!timeline.WaitUntil(next_start))
		return S_FALSE;

	const REFERENCE_TIME start = next_start;
	REFERENCE_TIME end = start + interval;
	REFERENCE_TIME frame_time = 0;
	Pull pulled = Pull::None;
	if (length == picture && timeline.Live())
		pulled = PullFrame(start, data, &frame_time);
	if (pulled == Pull::Stopped)
		return S_FALSE;
	if (pulled == Pull::Frame && !locked) {
		// The first frame sets the line's phase to the writer's frames, so that each
		// later sample finds its frame at its own time, not half a frame away.
		locked = true;
		if (frame_time + interval > start)
			end = frame_time + interval;
	}
	if (pulled != Pull::Frame) {
		memset(data, kGreyByte, size_t(length));
		locked = locked && timeline.ring.header;
	}
	next_start = end;
	sample->SetActualDataLength(length);
	REFERENCE_TIME sample_start = start, sample_end = end;
	sample->SetTime(&sample_start, &sample_end);
	sample->SetSyncPoint(TRUE);
	return S_OK;
}

CVCamStream::Pull CVCamStream::PullFrame(REFERENCE_TIME due, uint8_t *data,
					 REFERENCE_TIME *frame_time)
{
	// The frame nearest to the sample's time: it may still be on its way, for up to
	// half a frame interval; after that the newest one before it is shown again.
	const REFERENCE_TIME half = timeline.Patience();
	FrameRing &ring = timeline.ring;
	uint64_t timestamp = 0;
	bool found;
	for (;;) {
		found = ring_seek_timestamp(&ring, timeline.Unmap(due + half), &timestamp);
		if (found && timeline.Map(timestamp) > due - half)
			break;
		if (timeline.Now() >= due + half)
			break;
		if (!timeline.Poll(due))
			return Pull::Stopped;
	}
	if (!found || timeline.Map(timestamp) < due - kStaleFrames * timeline.FrameInterval())
		return Pull::None;
	if (!ring_pull_video(&ring, &scale, data, &timestamp))
		return Pull::None;
	*frame_time = timeline.Map(timestamp);
	return Pull::Frame;
}
