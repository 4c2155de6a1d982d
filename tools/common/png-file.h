// Pictures as PNG files a person can open: what a capture pin delivers (YUY2, NV12, I420)
// and what a ring holds in BGRA, written as 8-bit RGB and compressed with zlib.
#pragma once

#include <cstdint>
#include <string>

// A `width` x `height` picture whose rows are `stride` bytes apart; false when the file
// could not be written.
bool write_yuy2_png(const std::string &path, const uint8_t *yuy2, int32_t width, int32_t height,
		    int32_t stride);
// A 4:2:0 picture as a capture pin delivers it: `width`-byte luma lines, then the chroma of
// every two lines, interleaved (NV12) or as a U plane and a V plane (I420).
bool write_yuv420_png(const std::string &path, const uint8_t *picture, int32_t width,
		      int32_t height, bool nv12);
// Alpha (undefined in the host's BGRX) is left out: the picture is opaque.
bool write_bgra_png(const std::string &path, const uint8_t *bgra, int32_t width, int32_t height,
		    int32_t stride);
