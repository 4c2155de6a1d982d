// The other process of the ring tests:
//   ring-test-peer hold KIND SECONDS     keeps a reader view of the ring open; creates
//                                        the fourth camera's ring to say it holds it
//   ring-test-peer write KIND FRAMES     writes FRAMES flat NV12 frames (frame_level)
//   ring-test-peer read KIND FRAMES      reads FRAMES frames and checks each one
// Exit code 0 means it did its job.
#include "device-clock.h"
#include "ring-reader.h"
#include "ring-test-support.h"
#include "ring-writer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const int32_t width = 320, height = 240;

void pause_ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int hold(int32_t kind, int seconds)
{
	FrameRing ring{};
	ring.index = -1;
	for (int tries = 0; !ring_open_reader(&ring, kind); tries++) {
		if (tries > 2000)
			return 2;
		pause_ms(10);
	}
	FrameRing signal{};
	if (!ring_create_writer(&signal, KindVideo4, kPixFmtGray8, 1, 1, 1, 1))
		return 2;
	pause_ms(seconds * 1000);
	ring_close_writer(&signal);
	ring_close_reader(&ring, nullptr);
	return 0;
}

int write(int32_t kind, int frames)
{
	FrameRing ring{};
	if (!ring_create_writer(&ring, kind, kPixFmtNV12, width, height, 33333333, 8))
		return 2;
	ring_set_delay(&ring, 2);
	std::vector<uint8_t> y(width * height), uv(width * height / 2, 128);
	const uint8_t *planes[2] = {y.data(), uv.data()};
	const uint32_t lines[2] = {width, width};
	for (int i = 0; i < frames; i++) {
		memset(y.data(), frame_level(i), y.size());
		ring_push_video(&ring, lines, width, height, planes, uint64_t(i) * 33333333);
		pause_ms(15);
	}
	ring_close_writer(&ring);
	return 0;
}

int read(int32_t kind, int frames)
{
	FrameRing ring{};
	ring.index = -1;
	ScaleContext scale{nullptr, kPixFmtYUYV422, 160, 120, 0, 0, 320};
	std::vector<uint8_t> picture(160 * 120 * 2);
	int got = 0;
	uint64_t last = 0;
	const uint64_t start = clock_elapsed(0);
	while (got < frames) {
		if (clock_elapsed(start) > 600000000) // a minute
			return 3;
		if (!ring.header && !ring_open_reader(&ring, kind)) {
			pause_ms(5);
			continue;
		}
		uint64_t ts;
		if (ring_read_state(&ring) != RingReady ||
		    !ring_pull_video(&ring, &scale, picture.data(), &ts)) {
			pause_ms(2);
			continue;
		}
		if ((got > 0 && ts <= last) || !shows_frame(picture, ts))
			return 4;
		last = ts;
		got++;
	}
	ring_close_reader(&ring, &scale);
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 4)
		return 1;
	const std::string mode = argv[1];
	const int32_t kind = atoi(argv[2]);
	const int count = atoi(argv[3]);
	if (mode == "hold")
		return hold(kind, count);
	if (mode == "write")
		return write(kind, count);
	if (mode == "read")
		return read(kind, count);
	return 1;
}
