// Tells whether one picture is another mirrored left to right, plane by plane, at the
// granularity the plane's samples have: a pixel of a packed RGB plane moves as a whole,
// and so do a chroma pair of NV12 and a luma sample of the packed 4:2:2 formats.
#pragma once

#include <cstdint>

struct PlaneView {
	const uint8_t *data;
	uint32_t line_size;
};

// Whether plane `plane` of `mirrored` is that plane of `picture` mirrored, for a
// `width` x `height` picture in the ring pixel format `format`.
bool plane_is_mirror(int32_t format, int plane, uint32_t width, uint32_t height, PlaneView picture,
		     PlaneView mirrored);
