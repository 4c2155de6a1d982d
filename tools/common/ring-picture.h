// A picture drawn in BGRA and converted into the planes of a ring format, packed as the
// ring carries them, ready for ring_push_video.
#pragma once

#include <cstdint>
#include <vector>

struct SwsContext;

class RingPicture
{
public:
	RingPicture(int32_t format, int32_t width, int32_t height);
	~RingPicture();
	RingPicture(const RingPicture &) = delete;
	RingPicture &operator=(const RingPicture &) = delete;

	// width x height BGRA pixels to draw into; convert() turns them into the planes.
	uint8_t *canvas() { return convert_ ? canvas_.data() : planes_[0].data(); }
	void convert();

	const uint8_t *const *planes() const { return pointers_; }
	const uint32_t *line_sizes() const { return line_sizes_; }

private:
	int32_t width_, height_;
	std::vector<uint8_t> canvas_;
	std::vector<uint8_t> planes_[3];
	const uint8_t *pointers_[3] = {};
	uint32_t line_sizes_[3] = {};
	SwsContext *convert_ = nullptr;
};
