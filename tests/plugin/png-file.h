// Writes pictures read back from a ring to PNG files, for people to look at.
#pragma once

#include <cstdint>

// Writes a `width` x `height` picture of BGRA rows `line_size` bytes apart.
bool write_png_bgra(const char *path, uint32_t width, uint32_t height, const uint8_t *bgra,
		    uint32_t line_size);
