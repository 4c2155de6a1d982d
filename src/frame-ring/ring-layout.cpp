/*
 * Pure arithmetic on the pixel formats a ring can carry, plus the mapping names. A video pull
 * takes the plane count first, which turns unknown formats away, then holds each plane's stored
 * line size against the packed minimum and adds up plane bytes to find where the next plane
 * starts.
 */
#include "ring-layout.h"

// Kind 4 falls between the cameras and the audio ring and gets null, which ring_open_reader
// refuses.
const char *ring_mapping_name(int32_t kind)
{
	switch (kind) {
	case KindVideo1:
		return "TevraVirtualVideo";
	case KindVideo2:
		return "TevraVirtualVideo2";
	case KindVideo3:
		return "TevraVirtualVideo3";
	case KindVideo4:
		return "TevraVirtualVideo4";
	case KindAudio:
		return "TevraVirtualAudio";
	default:
		return nullptr;
	}
}

int64_t ring_frame_bytes(int32_t format, int32_t width, int32_t height)
{
	const int64_t pixels = int64_t(width) * height;
	switch (format) {
	// Both layouts hold the same chroma bytes: 5 by 3 pixels take 15 + 2 * 3 * 2 = 27.
	case kPixFmtYUV420P:
	case kPixFmtNV12:
		// Chroma covers every second pixel and line, rounding up: an odd size has a
		// last column and line of its own.
		return pixels + 2 * ((int64_t(width) + 1) / 2) * ((int64_t(height) + 1) / 2);
	case kPixFmtYUYV422:
	case kPixFmtUYVY422:
		return pixels * 2;
	case kPixFmtYUV444P:
		return pixels * 3;
	case kPixFmtGray8:
		return pixels;
	case kPixFmtRGBA:
	case kPixFmtBGRA:
		return pixels * 4;
	default:
		return 0;
	}
}

int ring_plane_count(int32_t format)
{
	switch (format) {
	case kPixFmtYUV420P:
	case kPixFmtYUV444P:
		return 3;
	case kPixFmtNV12:
		return 2;
	case kPixFmtYUYV422:
	case kPixFmtUYVY422:
	case kPixFmtGray8:
	case kPixFmtRGBA:
	case kPixFmtBGRA:
		return 1;
	default:
		return 0;
	}
}

uint64_t ring_packed_line_size(int32_t format, int plane, uint32_t width)
{
	const uint64_t w = width;
	switch (format) {
	case kPixFmtYUYV422:
	case kPixFmtUYVY422:
		return w * 2;
	case kPixFmtRGBA:
	case kPixFmtBGRA:
		return w * 4;
	case kPixFmtYUV420P:
		return plane == 0 ? w : (w + 1) / 2;
	case kPixFmtNV12:
		// Rounds up to whole pairs: width 5 needs 6 bytes.
		return plane == 0 ? w : (w + 1) / 2 * 2; // U and V of each pixel pair
	default:                                         // grey, the Y plane and the 4:4:4 planes
		return w;
	}
}

uint64_t ring_plane_bytes(int32_t format, int plane, uint32_t line_size, uint32_t height)
{
	const bool subsampled = plane > 0 && (format == kPixFmtYUV420P || format == kPixFmtNV12);
	// Widened before the + 1, so the greatest 32-bit height cannot wrap to 0 lines.
	const uint64_t lines = subsampled ? (uint64_t(height) + 1) / 2 : height;
	return uint64_t(line_size) * lines;
}
