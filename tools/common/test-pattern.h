// A moving test picture in any ring format: colour bars, a grey ramp and a box that
// travels left to right, so a person can see at once whether frames move, are scaled,
// letterboxed or mirrored.
#pragma once

#include <cstdint>
#include <vector>

#include "ring-picture.h"

class TestPattern
{
public:
	TestPattern(int32_t format, int32_t width, int32_t height);

	// Draws frame `n`; the planes stay valid until the next call.
	void draw(uint64_t n);
	const uint8_t *const *planes() const { return picture_.planes(); }
	const uint32_t *line_sizes() const { return picture_.line_sizes(); }

private:
	int32_t width_, height_;
	std::vector<uint8_t> background_;
	RingPicture picture_;
};

// One block of a 440 Hz tone in 16-bit stereo at 44,100 Hz, continuing from sample
// frame `first`.
std::vector<uint8_t> tone_block(uint64_t first, uint32_t frames);
