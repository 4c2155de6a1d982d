// A read-only look at a ring through its POSIX shared-memory file, as the tests need it:
// header fields and raw slots, with none of the reader's conversion. It takes no part
// in the rings' hold protocol, so the writer closes and removes its ring exactly as
// with no reader at all; the view stays readable after that.
#pragma once

#include "ring-layout.h"

#include <cstdint>
#include <vector>

// The planes of one video slot, copied out.
struct SlotFrame {
	uint64_t timestamp;
	int32_t width;
	int32_t height;
	uint32_t line_size[3];
	std::vector<uint8_t> plane[3];
};

class RingPeek
{
public:
	RingPeek() = default;
	RingPeek(const RingPeek &) = delete;
	RingPeek &operator=(const RingPeek &) = delete;
	~RingPeek();

	// Maps the ring of `kind`; false while it does not exist.
	bool open(int32_t kind);
	const RingHeader &header() const { return *reinterpret_cast<const RingHeader *>(data_); }
	int32_t state() const;
	int32_t write_index() const;
	uint64_t last_video_timestamp() const;
	const uint8_t *slot(int32_t index) const;

	// The frame completed last (the slot write_index names), plane by plane.
	SlotFrame latest_frame() const;
	// Waits until `count` more frames than now have been completed.
	bool wait_frames(int count) const;

private:
	SlotFrame copy_frame(const uint8_t *slot_start) const;

	uint8_t *data_ = nullptr;
	size_t size_ = 0;
};

// Whether a ring of this kind exists now (its name is held by some process).
bool ring_name_exists(int32_t kind);
