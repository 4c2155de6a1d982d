// Pictures and sound that carry their own writer time, for clients that measure what they
// receive (`tevra-ring feed --marks`): which frame a picture is, whether it is whole, and
// where a frame and the sound written with it landed on the client's time line.
//
// Frame n is kMarkStripes vertical stripes of equal width, uniform from top to bottom:
// white, then the 16 bits of n mod 65536 from the highest (white a one, black a zero),
// then black. A picture whose top and bottom read differently is torn.
// Sample frame k carries k itself: the left channel its low 16 bits, the right channel
// 0x4000 with bits 16 to 29 of k, so that no marked sample is silence.
#pragma once

#include <cstdint>
#include <vector>

#include "ring-picture.h"

constexpr int kMarkStripes = 18;

class MarkedPicture
{
public:
	MarkedPicture(int32_t format, int32_t width, int32_t height);

	// Draws frame `n`; the planes stay valid until the next call.
	void draw(uint64_t n);
	const uint8_t *const *planes() const { return picture_.planes(); }
	const uint32_t *line_sizes() const { return picture_.line_sizes(); }

private:
	int32_t width_, height_;
	RingPicture picture_;
};

// One block of marked 16-bit stereo sound, continuing from sample frame `first`.
std::vector<uint8_t> marked_sound(uint64_t first, uint32_t frames);

// The frame number that one line of luma across a marked picture shows (`width` luma
// values, the picture scaled to any width of at least kMarkStripes), or -1 when the line
// is not one of a marked picture.
int32_t marked_frame_number(const uint8_t *luma, int32_t width);

// The sample frame that a marked stereo sample shows, or -1 for any other sample.
int64_t marked_sample_frame(int16_t left, int16_t right);
