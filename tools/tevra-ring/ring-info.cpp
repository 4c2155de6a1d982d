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

void print_video_ring(const char *name, const RingHeader &h)
{
	printf("%-20s %s, format %s (%d), %ux%u, %d slots of %d bytes, write index %d, "
	       "delay %d, keep ratio %s, frame interval %.3f ms\n",
	       name, state_name(h.state), pixel_format_name(h.format), h.format, h.frame_width,
	       h.frame_height, h.slot_count, h.slot_size, h.write_index, h.delay_frames,
	       h.keep_ratio ? "on" : "off", h.frame_interval_ns / 1e6);
}

// The audio ring's slots hold blocks of sound; its frame interval and delay are the
// picture's, which the reader lines the sound up with.
void print_audio_ring(const char *name, const RingHeader &h)
{
	const int64_t payload = int64_t(h.slot_size) - h.slot_header_size;
	const double span_ms =
		payload > 0 ? double(payload) * h.slot_count * 1000.0 / kAudioBytesPerSecond : 0.0;
	printf("%-20s %s, 16-bit stereo at %u Hz, %d slots of %lld bytes of sound (%.1f ms), "
	       "write index %d, delay %d frames of %.3f ms, last video timestamp %llu ns\n",
	       name, state_name(h.state), kAudioSampleRate, h.slot_count, (long long)payload,
	       span_ms, h.write_index, h.delay_frames, h.frame_interval_ns / 1e6,
	       (unsigned long long)h.last_video_timestamp);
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
		if (kind == KindAudio)
			print_audio_ring(name, h);
		else
			print_video_ring(name, h);
		ring_close_reader(&ring, nullptr);
	}
	if (!found)
		fprintf(stderr, "tevra-ring: no ring exists (no writer is running)\n");
	return found ? 0 : 1;
}
