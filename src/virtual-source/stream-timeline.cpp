#include "stream-timeline.h"

#include <algorithm>

#include "device-clock.h"
#include "ring-atomic.h"
#include "source-stream.h"

namespace
{

// Between polls for the writer's next item, and between looks at the writer's clock
// while it is being learnt. Short enough that a frame is seen within a few milliseconds
// of its publication.
constexpr DWORD kPollMs = 2;
// The longest single sleep: a reference clock that jumps must not park the worker.
constexpr REFERENCE_TIME kLongestSleep = 10000000;

} // namespace

StreamTimeline::StreamTimeline(CSourceStream &pin, int32_t ring_kind, ScaleContext *scale)
    : pin(pin), ring_kind(ring_kind), scale(scale)
{
	ring.index = -1;
}

void StreamTimeline::Restart()
{
	line_running = false;
	paused_at = 0;
}

void StreamTimeline::Pause()
{
	if (line_running) {
		paused_at = Now();
		line_running = false;
	}
	// A paused client must not keep the writer of the next run out.
	if (ring.header)
		CloseRing();
}

void StreamTimeline::Close()
{
	if (ring.header)
		CloseRing();
}

REFERENCE_TIME StreamTimeline::Now()
{
	REFERENCE_TIME time;
	if (pin.StreamTime(&time) == S_OK)
		return time;
	const uint64_t clock = clock_elapsed(0);
	if (!line_running) {
		line_origin = clock - uint64_t(paused_at);
		line_running = true;
	}
	return REFERENCE_TIME(clock - line_origin);
}

bool StreamTimeline::WaitUntil(REFERENCE_TIME due)
{
	for (;;) {
		const REFERENCE_TIME now = Now();
		const bool learning = ring.header && !Calibrated();
		if (learning)
			Observe(now);
		if (now >= due)
			return true;
		REFERENCE_TIME wait = std::min(due - now, kLongestSleep);
		if (learning)
			wait = std::min<REFERENCE_TIME>(wait, kPollMs * 10000);
		if (!pin.SleepWhileRunning(DWORD((wait + 9999) / 10000)))
			return false;
	}
}

bool StreamTimeline::Poll()
{
	if (!pin.SleepWhileRunning(kPollMs))
		return false;
	if (ring.header)
		Observe(Now());
	return true;
}

bool StreamTimeline::Live()
{
	const uint64_t clock = clock_elapsed(0);
	if (!ring.mapping && watch.may_open(clock))
		Open(clock);
	if (!ring.header)
		return false;
	if (ring_read_state(&ring) == RingStopped || watch.silent(ring, clock)) {
		CloseRing();
		return false;
	}
	Observe(Now());
	return ring_read_state(&ring) == RingReady && Calibrated();
}

REFERENCE_TIME StreamTimeline::Map(uint64_t timestamp) const
{
	const int32_t slots = ring_load(&ring.header->slot_count);
	const int32_t delay = std::clamp(ring_load(&ring.header->delay_frames), 0, slots);
	return REFERENCE_TIME(timestamp / 100) + writer_offset + (delay + 1) * frame_interval;
}

uint64_t StreamTimeline::Unmap(REFERENCE_TIME time) const
{
	const REFERENCE_TIME at_writer = time - Map(0);
	return at_writer > 0 ? uint64_t(at_writer) * 100 : 0;
}

void StreamTimeline::Open(uint64_t clock)
{
	if (!ring_open_reader(&ring, ring_kind))
		return;
	// A ring with nothing new since the pin let go of it holds only old frames.
	if (!watch.opened(ring, clock)) {
		CloseRing();
		return;
	}
	frame_interval = std::max<REFERENCE_TIME>(
		REFERENCE_TIME(ring_load(&ring.header->frame_interval_ns) / 100), 1);
	sightings = 0;
	late_sightings = 0;
}

void StreamTimeline::CloseRing()
{
	ring_close_reader(&ring, scale);
	sightings = 0;
}

void StreamTimeline::Observe(REFERENCE_TIME now)
{
	uint64_t newest;
	if (!ring_newest_timestamp(&ring, &newest) || (sightings > 0 && newest == last_seen))
		return;
	last_seen = newest;
	const REFERENCE_TIME offset = now - REFERENCE_TIME(newest / 100);
	if (!Calibrated()) {
		writer_offset = sightings == 0 ? offset : std::min(writer_offset, offset);
		sightings++;
		return;
	}
	if (offset < writer_offset) {
		writer_offset = offset;
		late_sightings = 0;
		return;
	}
	// A writer whose frames keep coming much later than its timestamps say (it stalled
	// and kept counting from where it was) is learnt again from these sightings.
	if (offset <= writer_offset + LagLimit(frame_interval)) {
		late_sightings = 0;
		return;
	}
	late_offset = late_sightings == 0 ? offset : std::min(late_offset, offset);
	if (++late_sightings == kSightings) {
		writer_offset = late_offset;
		late_sightings = 0;
	}
}
