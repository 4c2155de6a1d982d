#include "writer-clock.h"

#include <algorithm>
#include <cmath>

namespace
{

// Faster or slower than this is no crystal but a writer whose time is wrong; its line is
// kept at this slope, and its frames are placed afresh when they stray too far.
constexpr double kLargestRate = 0.05;

} // namespace

void WriterClock::Reset()
{
	known = false;
	rate = 0;
	window_count = 0;
	next = 0;
	late = 0;
}

void WriterClock::Start(Point first)
{
	known = true;
	epoch++;
	reference = first.writer;
	base = first.offset;
	window_count = 0;
	next = 0;
	lowest = first;
	window_start = first.writer;
	late = 0;
}

int64_t WriterClock::OffsetAt(int64_t writer) const
{
	return base + int64_t(std::llround(rate * double(writer - reference)));
}

REFERENCE_TIME WriterClock::Publication(uint64_t timestamp) const
{
	const int64_t writer = int64_t(timestamp / 100);
	return writer + OffsetAt(writer);
}

uint64_t WriterClock::Timestamp(REFERENCE_TIME time) const
{
	// time = writer + base + rate * (writer - reference), solved for writer.
	const double since = double(time - (reference + base)) / (1 + rate);
	const int64_t writer = reference + int64_t(std::llround(since));
	return writer > 0 ? uint64_t(writer) * 100 : 0;
}

void WriterClock::Sight(REFERENCE_TIME time, uint64_t timestamp, REFERENCE_TIME jump)
{
	const Point seen{int64_t(timestamp / 100), time - int64_t(timestamp / 100)};
	if (!known) {
		Start(seen);
		return;
	}
	const int64_t line = OffsetAt(seen.writer);
	// Published before the line says it can be: the writer's time leapt ahead.
	if (seen.offset < line - jump) {
		Start(seen);
		return;
	}
	// Much later than the line says, again and again: the writer stalled and its time
	// went on from where it was, behind its clock.
	if (seen.offset > line + jump) {
		late_lowest = late == 0 || seen.offset < late_lowest.offset ? seen : late_lowest;
		if (++late == kLateSightings)
			Start(late_lowest);
		return;
	}
	late = 0;
	if (seen.writer - window_start >= kWindow || seen.writer < window_start) {
		CloseWindow();
		lowest = seen;
		window_start = seen.writer;
	} else if (seen.offset < lowest.offset) {
		lowest = seen;
	}
	// Earlier than the line: the line goes down to it at once, since no frame is
	// published before it is; a line that is too late only costs latency until the
	// windows move it.
	if (seen.offset < line)
		base -= line - seen.offset;
}

void WriterClock::CloseWindow()
{
	windows[next] = lowest;
	next = (next + 1) % kWindows;
	window_count = std::min(window_count + 1, kWindows);
	if (window_count >= kWindowsForRate) {
		// The least-squares slope of the windows' lowest sightings.
		double mean_writer = 0, mean_offset = 0;
		for (int i = 0; i < window_count; i++) {
			mean_writer += double(windows[i].writer - reference);
			mean_offset += double(windows[i].offset - base);
		}
		mean_writer /= window_count;
		mean_offset /= window_count;
		double covariance = 0, variance = 0;
		for (int i = 0; i < window_count; i++) {
			const double w = double(windows[i].writer - reference) - mean_writer;
			covariance += w * (double(windows[i].offset - base) - mean_offset);
			variance += w * w;
		}
		if (variance > 0)
			rate = std::clamp(covariance / variance, -kLargestRate, kLargestRate);
	}
	Settle();
}

void WriterClock::Settle()
{
	// The lowest point of the windows under the slope; the jitter of the sightings only
	// lifts points off the line, so the lowest is the nearest to it.
	const Point newest = windows[(next + kWindows - 1) % kWindows];
	int64_t lowest_base =
		lowest.offset - int64_t(std::llround(rate * double(lowest.writer - newest.writer)));
	for (int i = 0; i < window_count; i++) {
		const int64_t at =
			windows[i].offset -
			int64_t(std::llround(rate * double(windows[i].writer - newest.writer)));
		lowest_base = std::min(lowest_base, at);
	}
	reference = newest.writer;
	base = lowest_base;
}
