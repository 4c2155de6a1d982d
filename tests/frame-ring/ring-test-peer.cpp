// The other process of the ring tests:
//   ring-test-peer hold KIND SECONDS     keeps a reader view of the ring open; creates
//                                        the fourth camera's ring to say it holds it
//   ring-test-peer write KIND FRAMES     writes FRAMES flat NV12 frames (frame_level)
//   ring-test-peer read KIND FRAMES      reads FRAMES frames and checks each one
// Exit code 0 means it did its job.
#include "ring-reader.h"
#include "ring-test-support.h"
#include "ring-writer.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{

void pause_ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int hold(int32_t kind, int seconds)
{
	FrameRing ring{};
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
		return write_flat_frames(kind, uint64_t(count), [] { return false; }) ? 0 : 2;
	if (mode == "read")
		return read_flat_frames(kind, count);
	return 1;
}
