// The pictures the test writer puts into its ring, and how a test recognises them in a
// delivered YUY2 sample after scaling.
#pragma once

#include <cstdint>

struct YuvColour {
	uint8_t y, u, v;
};

// Colour bars: eight 75% bars over the top two thirds, the same bars in reverse order
// below, so that a scaled picture shows whether both directions were scaled right.
constexpr int kBarCount = 8;
constexpr YuvColour kBars[kBarCount] = {
	{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
	{84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128},
};

// Colour of the bars picture at (x, y) of a picture `width` x `height`.
YuvColour bars_colour(uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// The pacing benchmark's picture: the top eighth of the frame carries the writer's
// device-clock value (low 32 bits) as 32 black and white blocks, most significant
// first; the rest is dark grey.
constexpr int kClockBits = 32;
bool clock_bit_set(uint32_t x, uint32_t width, uint32_t clock_low);
bool is_clock_band(uint32_t y, uint32_t height);

// The grey level of frame `index` of the counting picture: consecutive frames differ by
// 4, and the levels repeat only after 50 frames, far more than any ring holds.
uint8_t count_level(uint64_t index);
// The frame a counting level belongs to, modulo 50; -1 for a level that is none.
int count_frame(uint8_t level);
