#include "marked-signal.h"

#include "ring-layout.h"

#include <cstring>

namespace
{

constexpr int kNumberBits = kMarkStripes - 2;

// Luma below and above these is a black and a white stripe; scalers soften the edges
// between stripes, which is why only the middle of each is read.
constexpr uint8_t kBlackBelow = 80, kWhiteAbove = 170;

bool stripe_white(uint64_t n, int stripe)
{
	if (stripe == 0)
		return true;
	if (stripe == kMarkStripes - 1)
		return false;
	return (n >> (kNumberBits - stripe)) & 1;
}

} // namespace

MarkedPicture::MarkedPicture(int32_t format, int32_t width, int32_t height)
    : width_(width), height_(height), picture_(format, width, height)
{
}

void MarkedPicture::draw(uint64_t n)
{
	uint8_t *canvas = picture_.canvas();
	const size_t line = size_t(width_) * 4;
	for (int32_t x = 0; x < width_; x++) {
		const uint8_t level =
			stripe_white(n, int(int64_t(x) * kMarkStripes / width_)) ? 255 : 0;
		memset(canvas + size_t(x) * 4, level, 3);
		canvas[size_t(x) * 4 + 3] = 255;
	}
	for (int32_t y = 1; y < height_; y++)
		memcpy(canvas + y * line, canvas, line);
	picture_.convert();
}

std::vector<uint8_t> marked_sound(uint64_t first, uint32_t frames)
{
	std::vector<uint8_t> block(size_t(frames) * kAudioBytesPerFrame);
	for (uint32_t i = 0; i < frames; i++) {
		const uint64_t k = first + i;
		const auto left = uint16_t(k & 0xFFFF);
		const auto right = uint16_t(0x4000 | ((k >> 16) & 0x3FFF));
		memcpy(&block[size_t(i) * 4], &left, 2);
		memcpy(&block[size_t(i) * 4 + 2], &right, 2);
	}
	return block;
}

int32_t marked_frame_number(const uint8_t *luma, int32_t width)
{
	if (width < kMarkStripes)
		return -1;
	int32_t n = 0;
	for (int stripe = 0; stripe < kMarkStripes; stripe++) {
		const uint8_t level = luma[int64_t(2 * stripe + 1) * width / (2 * kMarkStripes)];
		if (level >= kBlackBelow && level <= kWhiteAbove)
			return -1;
		const bool white = level > kWhiteAbove;
		if (stripe == 0 || stripe == kMarkStripes - 1) {
			// The white and the black stripe that frame the number.
			if (white != (stripe == 0))
				return -1;
		} else {
			n = n << 1 | int32_t(white);
		}
	}
	return n;
}

int64_t marked_sample_frame(int16_t left, int16_t right)
{
	const auto high = uint16_t(right);
	if ((high & 0xC000) != 0x4000)
		return -1;
	return int64_t(high & 0x3FFF) << 16 | uint16_t(left);
}
