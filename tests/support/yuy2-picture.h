// Reading pixels of a delivered YUY2 sample (and of an NV12 or I420 one, made YUY2).
#pragma once

#include <cstdint>
#include <vector>

#include "readable-frames.h"

class Yuy2Picture
{
public:
	Yuy2Picture(const std::vector<uint8_t> &bytes, int width, int height)
	    : bytes(bytes), width(width), height(height)
	{
	}

	// Luma of the pixel and the chroma of its pair.
	YuvColour At(int x, int y) const;
	// The writer's clock value that the pacing picture carries in its top band.
	uint32_t ClockStamp() const;

	const std::vector<uint8_t> &bytes;
	const int width;
	const int height;
};

// An NV12 (or, with `nv12` false, I420) sample of `width` x `height` in YUY2's layout,
// each chroma value taken for both lines of its pair, so that the same checks read it.
std::vector<uint8_t> yuy2_from_420(const std::vector<uint8_t> &bytes, int width, int height,
				   bool nv12);

// Each of the three values within `tolerance` (scaling blurs edges, not centres).
bool near_colour(YuvColour a, YuvColour b, int tolerance = 8);
