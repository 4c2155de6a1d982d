#include "test-pattern.h"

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
