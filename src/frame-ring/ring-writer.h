// Writer side of a frame ring: one owner creates the ring, publishes frames or audio
// blocks into its slots and closes it. It never waits for readers.
#pragma once

#include "ring-layout.h"

// Creates the named ring with this FrameRing as its only writer. Fails, creating
// nothing, while any process still holds a mapping of that name, for a kind without a
// name, and for a size that does not fit 32-bit signed arithmetic.
bool ring_create_writer(FrameRing *ring, int32_t kind, int32_t format, int32_t width,
			int32_t height, uint64_t frame_interval_ns, int32_t slot_count);

// Publishes one frame in the ring's format. Planes padded beyond the packed width that
// would not fit the slot are copied line by line at the packed width; a frame that
// cannot fit at all is refused.
bool ring_push_video(FrameRing *ring, const uint32_t *line_sizes, int32_t width, int32_t height,
		     const uint8_t *const *planes, uint64_t timestamp);

// Publishes one block of 16-bit stereo PCM. A block longer than a slot is spread over
// as many slots as it needs, each part stamped with its own position in time.
bool ring_push_audio(FrameRing *ring, uint32_t byte_count, const uint8_t *data, uint64_t timestamp,
		     uint64_t last_video_timestamp);

bool ring_set_delay(FrameRing *ring, int32_t delay_frames);
bool ring_set_keep_ratio(FrameRing *ring, bool keep);
bool ring_set_frame_size(FrameRing *ring, int32_t width, int32_t height);

// Marks the ring stopped and lets go of it; the name is free once every reader has
// closed its view too.
void ring_close_writer(FrameRing *ring);
