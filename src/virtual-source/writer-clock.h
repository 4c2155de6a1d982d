// The writer's clock as the graph sees it. A pin sights the writer's frames as they are
// published: the stream time at which it finds a new newest timestamp in the ring. A
// sighting comes at or after the publication, never before it, so the writer's clock runs
// along the lower edge of the sightings. Two clocks differ in rate as well (a graph clocked
// by a sound card's renderer, two crystals: 10 to 200 ppm), so that edge is a sloping line.
// Its slope is fitted to the lowest sighting of each second over the last few dozen, and
// the line is followed both ways and smoothly, so that a picture keeps its latency and no
// frame is skipped or shown twice however long the call; the first sighting alone already
// places the writer's frames, within a frame interval, and each later one refines that.
#pragma once

#include <strmif.h>

#include <cstdint>

class WriterClock
{
public:
	// Forgets the writer: the next sighting starts a new clock.
	void Reset();
	// A newly published frame stamped `timestamp` (ns) seen at stream time `time`. A
	// sighting further than `jump` from the line, before it once or after it several
	// times in a row, means that the writer's time jumped, and the clock starts afresh.
	void Sight(REFERENCE_TIME time, uint64_t timestamp, REFERENCE_TIME jump);
	bool Known() const { return known; }

	// The stream time at which the frame stamped `timestamp` is published, at the
	// earliest, and the writer's timestamp published at stream time `time` (0 before the
	// writer's time began).
	REFERENCE_TIME Publication(uint64_t timestamp) const;
	uint64_t Timestamp(REFERENCE_TIME time) const;

	// Counts the times the clock started afresh: what was placed on the old line is
	// placed again.
	uint32_t Epoch() const { return epoch; }

private:
	// A sighting in writer units (timestamp / 100) and its offset, stream time minus
	// writer units.
	struct Point {
		int64_t writer;
		int64_t offset;
	};

	// The line's offset at writer units `writer`.
	int64_t OffsetAt(int64_t writer) const;
	// Starts the clock afresh from one sighting; the rate is the crystals' and stays.
	void Start(Point first);
	// Closes the window that is being filled and fits the line again.
	void CloseWindow();
	// Puts the line through the lowest point of the windows and of the open one, at
	// the slope it has.
	void Settle();

	// The windows whose lowest sightings give the line: one second each, the last
	// twenty-four of them.
	static constexpr int64_t kWindow = 10000000;
	static constexpr int kWindows = 24;
	// A line fitted to fewer windows than this keeps its rate. Two already tell a
	// rate within a few hundred ppm, which each further window refines.
	static constexpr int kWindowsForRate = 2;
	// Sightings that come much later than the line says, in a row, before the writer's
	// time is taken to have fallen behind its clock.
	static constexpr int kLateSightings = 8;

	bool known = false;
	uint32_t epoch = 0;
	// The line: offset at writer units `reference`, and its slope.
	int64_t reference = 0;
	int64_t base = 0;
	double rate = 0;

	Point windows[kWindows] = {};
	int window_count = 0; // filled entries, the newest at (next - 1)
	int next = 0;
	Point lowest{};           // the lowest sighting of the open window
	int64_t window_start = 0; // writer units at which the open window began

	int late = 0;
	Point late_lowest{};
};
