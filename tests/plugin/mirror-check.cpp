/*
 * Decides whether one plane is the left-to-right mirror of another by splitting it into channels,
 * the interleaved sample series it holds. plane_channels describes them for a format and plane,
 * and plane_is_mirror compares them row by row, stopping at the first difference. Row padding is
 * never compared.
 */
#include "mirror-check.h"

#include "ring-layout.h"

#include <vector>

namespace
{

// One kind of sample in a plane: the byte at `offset` of every group of `group` bytes,
// `columns` of them per row.
struct Channel {
	uint32_t offset;
	uint32_t group;
	uint32_t columns;
	uint32_t rows;
};

std::vector<Channel> plane_channels(int32_t format, int plane, uint32_t width, uint32_t height)
{
	// Rounded up, so an odd width of 5 still has 3 chroma columns.
	const uint32_t half_width = (width + 1) / 2;
	const uint32_t half_height = (height + 1) / 2;
	switch (format) {
	case kPixFmtYUYV422:
		// Luma sits in every second byte, while the two chroma samples share a group of four;
		// mirrored luma therefore changes places within a group, but each chroma kind keeps its
		// offset.
		return {{0, 2, width, height},
			{1, 4, half_width, height},
			{3, 4, half_width, height}};
	case kPixFmtUYVY422:
		return {{1, 2, width, height},
			{0, 4, half_width, height},
			{2, 4, half_width, height}};
	case kPixFmtRGBA:
	case kPixFmtBGRA:
		return {{0, 4, width, height},
			{1, 4, width, height},
			{2, 4, width, height},
			{3, 4, width, height}};
	case kPixFmtNV12:
		if (plane == 1)
			return {{0, 2, half_width, half_height}, {1, 2, half_width, half_height}};
		return {{0, 1, width, height}};
	case kPixFmtYUV420P:
		if (plane > 0)
			return {{0, 1, half_width, half_height}};
		return {{0, 1, width, height}};
	default: // grey and the 4:4:4 planes
		return {{0, 1, width, height}};
	}
}

} // namespace

bool plane_is_mirror(int32_t format, int plane, uint32_t width, uint32_t height, PlaneView picture,
		     PlaneView mirrored)
{
	for (const Channel &channel : plane_channels(format, plane, width, height)) {
		for (uint32_t y = 0; y < channel.rows; y++) {
			const uint8_t *from = picture.data + size_t(y) * picture.line_size;
			const uint8_t *to = mirrored.data + size_t(y) * mirrored.line_size;
			for (uint32_t x = 0; x < channel.columns; x++) {
				// For YUYV of width 4, luma column 0 is byte 0 and must equal source byte 6; the
				// first chroma sample, byte 1, must equal byte 5.
				const uint32_t mirror_x = channel.columns - 1 - x;
				if (to[x * channel.group + channel.offset] !=
				    from[mirror_x * channel.group + channel.offset])
					return false;
			}
		}
	}
	return true;
}
