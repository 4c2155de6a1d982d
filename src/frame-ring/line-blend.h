// Two lines of a plane blended into one: the vertical half of a scaled picture, one output
// line from the two source lines around its centre.
#pragma once

#include <cstdint>

// `output` = `first` + (`second` - `first`) x `weight` / 256, over `bytes` bytes. The
// source lines come from shared memory, the slow part of a scaled picture, so the blend
// asks for the bytes that follow `second` while it works, never past `plane_end`.
void blend_lines(const uint8_t *first, const uint8_t *second, int32_t bytes, int32_t weight,
		 const uint8_t *plane_end, uint8_t *output);
