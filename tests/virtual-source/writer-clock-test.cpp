// The writer's clock as a pin learns it, over a ten-minute call of sightings made up here:
// a writer at 30 frames per second on a crystal of its own, each frame seen up to a
// millisecond after its publication, and now and then much later, as on a busy machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "writer-clock.h"

namespace
{

struct ClockCase {
	const char *name;
	double ppm; // the writer's clock against the graph's
};

class WriterClockFollows : public ::testing::TestWithParam<ClockCase>
{
};

TEST_P(WriterClockFollows, ItsFramesForTenMinutesWithinAMillisecond)
{
	const double rate = 1 + GetParam().ppm * 1e-6;
	constexpr uint64_t kIntervalNs = 33333333;
	constexpr uint64_t kFirstNs = 5000000000;   // the writer's time at its first frame
	constexpr REFERENCE_TIME kFirst = 70000000; // the graph's time at it
	constexpr REFERENCE_TIME kJump = 1000000;
	std::mt19937 random(7);
	std::uniform_int_distribution<int> seen_after(0, 10000), busy(0, 19), late(50000, 150000);

	WriterClock clock;
	double worst_early = 0, worst_late = 0;
	for (uint64_t k = 0; k < 30 * 600; k++) {
		const uint64_t timestamp = kFirstNs + k * kIntervalNs;
		const REFERENCE_TIME published =
			kFirst + REFERENCE_TIME(double(k * kIntervalNs) / 100 / rate);
		clock.Sight(published + (busy(random) == 0 ? late(random) : seen_after(random)),
			    timestamp, kJump);
		if (k < 150)
			continue;
		const double off = double(clock.Publication(timestamp) - published) / 1e4;
		worst_early = std::min(worst_early, off);
		worst_late = std::max(worst_late, off);
		ASSERT_NEAR(double(clock.Timestamp(clock.Publication(timestamp))),
			    double(timestamp), 200);
	}
	EXPECT_EQ(1u, clock.Epoch()) << "the clock started afresh";
	// From the sixth second on, each frame placed where it was published, to within a
	// millisecond: a quarter of one before it at most (the rate is fitted to the lowest
	// sightings, which sit some microseconds apart), and no later than the sightings' own
	// jitter.
	EXPECT_GE(worst_early, -0.25);
	EXPECT_LE(worst_late, 1.0);
	printf("    frames placed %.2f to %.2f ms from their publication\n", worst_early,
	       worst_late);
}

INSTANTIATE_TEST_SUITE_P(WriterClock, WriterClockFollows,
			 ::testing::Values(ClockCase{"Slow500ppm", -500},
					   ClockCase{"Slow50ppm", -50}, ClockCase{"Exact", 0},
					   ClockCase{"Fast50ppm", 50},
					   ClockCase{"Fast500ppm", 500}),
			 [](const ::testing::TestParamInfo<ClockCase> &info) {
				 return info.param.name;
			 });

} // namespace
