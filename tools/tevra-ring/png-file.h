// Writes what a capture pin delivers (YUY2) as a PNG picture a person can open.
#pragma once

#include <cstdint>
#include <string>

bool write_yuy2_png(const std::string &path, const uint8_t *yuy2, int32_t width, int32_t height,
		    int32_t stride);
