/*
 * Computes the test pictures' pixels from position and size, with 64-bit products against
 * overflow, and maps grey levels back to frames.
 */
#include "test-pattern.h"

#include <cstdlib>

YuvColour bars_colour(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
	int bar = int(uint64_t(x) * kBarCount / width);
	if (uint64_t(y) * 3 >= uint64_t(height) * 2)
		bar = kBarCount - 1 - bar;
	return kBars[bar];
}

bool clock_bit_set(uint32_t x, uint32_t width, uint32_t clock_low)
{
	const int bit = int(uint64_t(x) * kClockBits / width);
	return (clock_low >> (kClockBits - 1 - bit)) & 1;
}

bool is_clock_band(uint32_t y, uint32_t height)
{
	return uint64_t(y) * 8 < height;
}

uint8_t count_level(uint64_t index)
{
	return uint8_t(20 + index % 50 * 4);
}

int count_frame(uint8_t level)
{
	// Rounds to the nearest step, then allows an error of one: 23 gives step 1 (level 24), but 22
	// is two away and gives -1.
	const int steps = (int(level) - 20 + 2) / 4;
	if (level < 19 || steps >= 50 ||
	    std::abs(int(level) - int(count_level(uint64_t(steps)))) > 1)
		return -1;
	return steps;
}
