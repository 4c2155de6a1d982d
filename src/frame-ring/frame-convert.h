// The conversion of a ring's frames into a video pin's picture (YUY2, NV12 or I420):
// where the picture goes (letterboxed or stretched), the black bars around it, and the
// conversion itself, built once per source size and run on every frame.
#pragma once

#include "ring-layout.h"

struct ScaleContext;

// One frame as its slot holds it. The reader has checked that every plane, `strides[k]`
// bytes per line, lies inside the slot.
struct SourceFrame {
	int32_t format;
	int32_t width;
	int32_t height;
	const uint8_t *planes[4];
	int strides[4];
};

// Whether the context names a destination the conversion can fill without writing past
// its lines: YUY2 lines of at least two bytes a pixel, or NV12 and I420 of even size
// (4:2:0 chroma covers two by two pixels) whose lines hold at least the width. Other
// formats go to libswscale as single-plane pictures of up to two bytes a pixel.
bool frame_destination_fits(const ScaleContext &scale);

// Converts `frame` into `destination` (the context's format and size), with black bars
// around the picture when `keep_ratio` asks for the source's shape. The conversion is
// rebuilt when the source size (kept in the ring's last_width and last_height) or the
// keep-ratio switch changes. False when this picture cannot be converted at all (a
// letterboxed width that rounds to nothing); the destination is then left alone.
bool frame_convert(FrameRing *ring, ScaleContext *scale, const SourceFrame &frame,
		   uint32_t keep_ratio, uint8_t *destination);

// Frees what the conversion holds; the next frame_convert builds it anew.
void frame_convert_free(ScaleContext *scale);
