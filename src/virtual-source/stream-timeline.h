// The time line a capture pin's worker delivers on, the same for the cameras and the
// microphone, so that picture and sound stay together:
// - the clock: the graph's stream time (reference clock minus the start time given to
//   Run), or without a reference clock a device-clock line that starts when the filter
//   runs and stands still while it is paused;
// - waits for due times and short polls for the writer's next item, both of which end
//   when the filter stops running;
// - the pin's ring: opened when the pin needs it, let go when the writer stops, dies or
//   the client pauses;
// - one rule for where a writer's item belongs in stream time. The pin learns the
//   writer's clock from the moments it sees new video timestamps published (the earliest
//   such sighting is as close as it gets to the writer's own clock), and places an item
//   delay + 1 frames after its publication: a reader only gets a frame once the writer
//   has completed the next one, and the ring's delay asks for that many frames more.
#pragma once

#include <strmif.h>

#include <cstdint>
#include <mutex>

#include "ring-reader.h"
#include "writer-watch.h"

class CSourceStream;

class StreamTimeline
{
public:
	// `scale` is the pin's conversion state that closing the ring frees, or null.
	StreamTimeline(CSourceStream &pin, int32_t ring_kind, ScaleContext *scale);

	// The worker holds the ring while it fills a sample or looks after the ring; see
	// LetGoWhenIdle.
	std::unique_lock<std::mutex> Hold() { return std::unique_lock<std::mutex>(ring_lock); }
	// On a client thread when the filter pauses: lets go of the ring unless the worker is
	// using it (it then lets go itself when it sees the pause). A worker that a paused
	// renderer keeps inside Deliver would otherwise keep the name from the next writer.
	void LetGoWhenIdle();

	// A new streaming period begins on the worker thread.
	void Restart();
	// The filter paused: the ring is let go of, and a line without a clock stands still.
	void Pause();
	// Streaming ends.
	void Close();

	// Stream time now, in 100-ns units. Before the graph's start time it is negative.
	REFERENCE_TIME Now();
	// Sleeps until stream time `due` (or less than half a millisecond before it); false
	// when the filter stopped running meanwhile.
	bool WaitUntil(REFERENCE_TIME due);
	// Waits a little for the writer's next item, due at stream time `due`; false when
	// the filter stopped running.
	bool Poll(REFERENCE_TIME due);

	// Looks after the ring: opens it when there is none, lets go of it when its writer
	// has stopped or gone silent, and learns the writer's clock. True when items can be
	// read and placed in stream time.
	bool Live();

	// Where the item with writer timestamp `timestamp` belongs in stream time, and the
	// writer timestamp that belongs at stream time `time` (0 before the writer's time).
	REFERENCE_TIME Map(uint64_t timestamp) const;
	uint64_t Unmap(REFERENCE_TIME time) const;
	// The ring's frame interval in 100-ns units (at least 1).
	REFERENCE_TIME FrameInterval() const { return frame_interval; }
	// How long after it is due a picture is waited for, and how far the sound may be
	// from its place: half a frame interval. The microphone waits a block longer.
	REFERENCE_TIME Patience() const { return frame_interval / 2; }
	// A time line that is this far behind stream time gives up what it missed.
	static REFERENCE_TIME LagLimit(REFERENCE_TIME interval) { return 3 * interval; }

	FrameRing ring{};

private:
	// Opens the ring at device-clock time `clock`.
	void Open(uint64_t clock);
	void CloseRing();
	// Takes in the newest video timestamp the writer has published, if it is new.
	void Observe(REFERENCE_TIME now);
	bool Calibrated() const { return sightings >= kSightings; }

	// Sightings of newly published frames that fix the writer's clock.
	static constexpr int kSightings = 8;

	CSourceStream &pin;
	std::mutex ring_lock;
	const int32_t ring_kind;
	ScaleContext *const scale;
	WriterWatch watch;

	// The device-clock line of a graph without a reference clock.
	bool line_running = false;
	uint64_t line_origin = 0;     // device clock at stream time 0
	REFERENCE_TIME paused_at = 0; // where the line stood when the filter paused

	// The writer's clock: stream time minus writer time (100-ns units) at the earliest
	// sighting of a published frame, and the sightings so far.
	REFERENCE_TIME frame_interval = 1;
	REFERENCE_TIME writer_offset = 0;
	int sightings = 0;
	uint64_t last_seen = 0;
	// Sightings that came much later than the writer's clock says: a writer whose
	// timestamps fell behind its real time is learnt afresh.
	int late_sightings = 0;
	REFERENCE_TIME late_offset = 0;
};
