#include "ring-commands.h"

#include "ring-reader.h"

#include <cstdio>

namespace
{

const char *state_name(int32_t state)
{
	switch (state) {
	case RingStopped:
		return "stopped";
	case RingStarting:
		return "starting";
	case RingReady:
		return "ready";
	default:
		return "unknown";
	}
}

} // namespace

int ring_info(const ToolOptions &)
{
	int found = 0;
	for (int32_t kind : {KindVideo1, KindVideo2, KindVideo3, KindVideo4, KindAudio}) {
		FrameRing ring{};
		const char *name = ring_mapping_name(kind);
		if (!ring_open_reader(&ring, kind)) {
			printf("%-20s none\n", name);
			continue;
		}
		found++;
		const RingHeader h = *ring.header;
		printf("%-20s %s, format %s (%d), %ux%u, %d slots of %d bytes, write index %d, "
		       "delay %d, keep ratio %s, frame interval %.3f ms",
		       name, state_name(h.state), pixel_format_name(h.format), h.format,
		       h.frame_width, h.frame_height, h.slot_count, h.slot_size, h.write_index,
		       h.delay_frames, h.keep_ratio ? "on" : "off", h.frame_interval_ns / 1e6);
		if (kind == KindAudio)
			printf(", last video timestamp %llu ns",
			       (unsigned long long)h.last_video_timestamp);
		printf("\n");
		ring_close_reader(&ring, nullptr);
	}
	if (!found)
		fprintf(stderr, "tevra-ring: no ring exists (no writer is running)\n");
	return found ? 0 : 1;
}
