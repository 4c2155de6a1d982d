// Reading pixels of a delivered YUY2 sample.
#pragma once

#include <cstdint>
#include <vector>

#include "test-pattern.h"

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

// Each of the three values within `tolerance` (scaling blurs edges, not centres).
bool near_colour(YuvColour a, YuvColour b, int tolerance = 8);
