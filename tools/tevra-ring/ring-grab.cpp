#include "ring-commands.h"

#include "device-clock.h"
#include "png-file.h"
#include "ring-reader.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

namespace
{

const uint64_t second = 10000000; // device clock units

void pause_ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Opens the ring once a writer has filled it, as a capture pin waits for a writer.
bool open_ready(FrameRing *ring, int32_t kind, uint64_t start, uint64_t limit)
{
	while (clock_elapsed(start) < limit) {
		if (ring->header || ring_open_reader(ring, kind)) {
			if (ring_read_state(ring) == RingReady)
				return true;
			if (ring_read_state(ring) == RingStopped)
				ring_close_reader(ring, nullptr);
		}
		pause_ms(10);
	}
	return false;
}

} // namespace

int ring_grab(const ToolOptions &o)
{
	if (o.width == 0 || o.width % 2) {
		fprintf(stderr, "tevra-ring grab: --size WxH with an even width is required\n");
		return 2;
	}
	const int32_t kind = o.camera - 1;
	std::error_code error;
	std::filesystem::create_directories(o.out, error);
	if (error) {
		fprintf(stderr, "tevra-ring grab: cannot create %s: %s\n", o.out.c_str(),
			error.message().c_str());
		return 1;
	}
	FrameRing ring{};
	ScaleContext scale{nullptr, kPixFmtYUYV422, o.width, o.height, 0, 0, o.width * 2};
	const uint64_t start = clock_elapsed(0);
	if (!open_ready(&ring, kind, start, 30 * second)) {
		fprintf(stderr, "tevra-ring grab: %s has no running writer\n",
			ring_mapping_name(kind));
		ring_close_reader(&ring, nullptr);
		return 1;
	}
	const RingHeader header = *ring.header;
	std::vector<uint8_t> picture(size_t(o.width) * o.height * 2);
	std::vector<uint64_t> stamps;
	while (int(stamps.size()) < o.frames && clock_elapsed(start) < 60 * second) {
		uint64_t ts;
		if (ring_read_state(&ring) != RingReady) {
			ring_close_reader(&ring, &scale); // the writer stopped
			if (!open_ready(&ring, kind, start, 60 * second))
				break;
			continue;
		}
		if (!ring_pull_video(&ring, &scale, picture.data(), &ts)) {
			pause_ms(2);
			continue;
		}
		char name[32];
		snprintf(name, sizeof(name), "frame-%03zu.png", stamps.size());
		if (!write_yuy2_png((std::filesystem::path(o.out) / name).string(), picture.data(),
				    o.width, o.height, o.width * 2)) {
			fprintf(stderr, "tevra-ring grab: cannot write %s\n", name);
			break;
		}
		stamps.push_back(ts);
	}
	ring_close_reader(&ring, &scale);

	printf("ring: %s, format %s, %ux%u, %d slots, delay %d, keep ratio %s, frame interval "
	       "%.3f ms\n",
	       ring_mapping_name(kind), pixel_format_name(header.format), header.frame_width,
	       header.frame_height, header.slot_count, header.delay_frames,
	       header.keep_ratio ? "on" : "off", header.frame_interval_ns / 1e6);
	printf("frames read: %zu at %dx%d YUY2 into %s\n", stamps.size(), o.width, o.height,
	       o.out.c_str());
	if (stamps.size() > 1)
		printf("frame spacing (ring timestamps): %.3f ms\n",
		       (stamps.back() - stamps.front()) / 1e6 / double(stamps.size() - 1));
	return int(stamps.size()) == o.frames ? 0 : 1;
}
