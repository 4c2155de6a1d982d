/*
 * Paints the still part of the picture once, in the constructor; each draw copies it over the
 * canvas, adds the box and converts the result into planes. Box position and tone follow from the
 * number passed in alone, so no state carries over between calls.
 */
#include "test-pattern.h"

#include "ring-layout.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr double kPi = 3.14159265358979323846;

// White, yellow, cyan, green, magenta, red, blue (ARGB).
const uint32_t bar_colours[7] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
				 0xFFFF00FF, 0xFFFF0000, 0xFF0000FF};

void put(std::vector<uint8_t> &bgra, int32_t width, int32_t x, int32_t y, uint32_t argb)
{
	// The lowest byte of an ARGB value is blue, so shifting upwards stores B, G, R, A.
	uint8_t *p = &bgra[(size_t(y) * width + x) * 4];
	p[0] = uint8_t(argb);
	p[1] = uint8_t(argb >> 8);
	p[2] = uint8_t(argb >> 16);
	p[3] = uint8_t(argb >> 24);
}

} // namespace

TestPattern::TestPattern(int32_t format, int32_t width, int32_t height)
    : width_(width), height_(height), background_(size_t(width) * height * 4),
      picture_(format, width, height)
{
	for (int32_t y = 0; y < height; y++)
		for (int32_t x = 0; x < width; x++) {
			uint32_t colour;
			if (y < height * 3 / 4) {
				// Integer division picks the bar: at width 640, x = 91 gives 637 / 640 = 0 and x =
				// 92 gives 644 / 640 = 1.
				colour = bar_colours[x * 7 / width];
			} else {
				const uint32_t grey =
					uint32_t(x * 255 / (width > 1 ? width - 1 : 1));
				colour = 0xFF000000 | grey << 16 | grey << 8 | grey;
			}
			put(background_, width, x, y, colour);
		}
	// A red corner mark, so that a mirrored picture shows it on the other side.
	for (int32_t y = 0; y < height / 8; y++)
		for (int32_t x = 0; x < height / 8; x++)
			put(background_, width, x, y, 0xFFFF0000);
}

void TestPattern::draw(uint64_t n)
{
	uint8_t *target = picture_.canvas();
	memcpy(target, background_.data(), background_.size());
	const int32_t box = height_ / 5 > 0 ? height_ / 5 : 1;
	const int32_t travel = width_ > box ? width_ - box : 1;
	// The box wraps before it would leave the picture: 640x480 gives a box of 96 and a travel of
	// 544, so frame 68 starts at 0 again.
	const int32_t left = int32_t((n * 8) % uint64_t(travel));
	const int32_t top = height_ * 3 / 8 - box / 2;
	for (int32_t y = top > 0 ? top : 0; y < top + box && y < height_; y++)
		for (int32_t x = left; x < left + box && x < width_; x++) {
			uint8_t *p = target + (size_t(y) * width_ + x) * 4;
			p[0] = 0x20, p[1] = 0x80, p[2] = 0xFF, p[3] = 0xFF; // orange
		}
	picture_.convert();
}

std::vector<uint8_t> tone_block(uint64_t first, uint32_t frames)
{
	std::vector<uint8_t> block(size_t(frames) * kAudioBytesPerFrame);
	for (uint32_t i = 0; i < frames; i++) {
		// Time counts from sample frame 0, not from the block's start, so a block at first +
		// frames continues the wave without a jump.
		const double t = double(first + i) / kAudioSampleRate;
		const auto sample = int16_t(std::lround(9830.0 * std::sin(2 * kPi * 440.0 * t)));
		for (int channel = 0; channel < 2; channel++)
			memcpy(&block[size_t(i) * 4 + channel * 2], &sample, 2);
	}
	return block;
}
