#include "ring-picture.h"

#include "ring-layout.h"

extern "C" {
#include <libswscale/swscale.h>
}

RingPicture::RingPicture(int32_t format, int32_t width, int32_t height)
    : width_(width), height_(height)
{
	const bool subsampled = format == kPixFmtYUV420P || format == kPixFmtNV12;
	for (int k = 0; k < ring_plane_count(format); k++) {
		line_sizes_[k] = ring_packed_line_size(format, k, uint32_t(width));
		const int32_t rows = k > 0 && subsampled ? (height + 1) / 2 : height;
		planes_[k].resize(size_t(line_sizes_[k]) * rows);
		pointers_[k] = planes_[k].data();
	}
	// A BGRA ring takes the canvas as it is.
	if (format != kPixFmtBGRA) {
		canvas_.resize(size_t(width) * height * 4);
		convert_ =
			sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height,
				       AVPixelFormat(format), SWS_POINT, nullptr, nullptr, nullptr);
	}
}

RingPicture::~RingPicture()
{
	sws_freeContext(convert_);
}

void RingPicture::convert()
{
	if (!convert_)
		return;
	const uint8_t *source[1] = {canvas_.data()};
	const int source_stride[1] = {width_ * 4};
	uint8_t *planes[3] = {planes_[0].data(), planes_[1].data(), planes_[2].data()};
	const int strides[3] = {int(line_sizes_[0]), int(line_sizes_[1]), int(line_sizes_[2])};
	sws_scale(convert_, source, source_stride, 0, height_, planes, strides);
}
