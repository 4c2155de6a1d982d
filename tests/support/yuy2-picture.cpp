/*
 * Reads single pixels and the clock stamp out of packed YUY2 bytes, and repacks 4:2:0 pictures
 * into that layout so one set of checks serves all formats.
 */
#include "yuy2-picture.h"

#include <cstdlib>

YuvColour Yuy2Picture::At(int x, int y) const
{
	const uint8_t *line = bytes.data() + size_t(y) * width * 2;
	// Two pixels share four bytes, Y0 U Y1 V. For x = 5 the luma is byte 10, and the pair starts
	// at byte 8 with U at 9 and V at 11.
	const uint8_t *pair = line + (x & ~1) * 2;
	return {line[x * 2], pair[1], pair[3]};
}

uint32_t Yuy2Picture::ClockStamp() const
{
	uint32_t stamp = 0;
	for (int bit = 0; bit < kClockBits; bit++) {
		// Samples the middle of each of kClockBits equal cells, most significant bit first, away
		// from the blurred cell edges.
		const int x = (2 * bit + 1) * width / (2 * kClockBits);
		stamp = (stamp << 1) | (At(x, height / 16).y > 128 ? 1 : 0);
	}
	return stamp;
}

std::vector<uint8_t> yuy2_from_420(const std::vector<uint8_t> &bytes, int width, int height,
				   bool nv12)
{
	std::vector<uint8_t> yuy2(size_t(width) * height * 2);
	// Too short an input gives an all-zero picture of the full size instead of a read past its
	// end.
	if (bytes.size() < size_t(width) * height * 3 / 2)
		return yuy2;
	const uint8_t *chroma = bytes.data() + size_t(width) * height;
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x += 2) {
			// In a 4x2 picture, x = 2 and y = 1 give pair 1: NV12 reads chroma bytes 2 and 3, I420
			// reads U at 1 and V at 3.
			const size_t pair = size_t(y / 2) * (width / 2) + x / 2;
			uint8_t *out = yuy2.data() + (size_t(y) * width + x) * 2;
			const uint8_t *luma = bytes.data() + size_t(y) * width + x;
			out[0] = luma[0];
			out[2] = luma[1];
			out[1] = nv12 ? chroma[pair * 2] : chroma[pair];
			out[3] = nv12 ? chroma[pair * 2 + 1]
				      : chroma[size_t(width / 2) * (height / 2) + pair];
		}
	return yuy2;
}

bool near_colour(YuvColour a, YuvColour b, int tolerance)
{
	return abs(a.y - b.y) <= tolerance && abs(a.u - b.u) <= tolerance &&
	       abs(a.v - b.v) <= tolerance;
}
