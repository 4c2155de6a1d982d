/*
 * Decodes packed YUY2, four bytes for two pixels, and reads the clock blocks back from the luma.
 */
#include "yuy2-picture.h"

#include <cstdlib>

YuvColour Yuy2Picture::At(int x, int y) const
{
	const uint8_t *line = bytes.data() + size_t(y) * width * 2;
	const uint8_t *pair = line + (x & ~1) * 2;
	return {line[x * 2], pair[1], pair[3]};
}

uint32_t Yuy2Picture::ClockStamp() const
{
	uint32_t stamp = 0;
	for (int bit = 0; bit < kClockBits; bit++) {
		// The middle of each block, away from blurred edges: at width 640, bit 0 is read at x =
		// 10.
		const int x = (2 * bit + 1) * width / (2 * kClockBits);
		stamp = (stamp << 1) | (At(x, height / 16).y > 128 ? 1 : 0);
	}
	return stamp;
}

bool near_colour(YuvColour a, YuvColour b, int tolerance)
{
	return abs(a.y - b.y) <= tolerance && abs(a.u - b.u) <= tolerance &&
	       abs(a.v - b.v) <= tolerance;
}
