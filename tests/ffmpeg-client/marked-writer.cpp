#include "marked-writer.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "ring-reader.h"

namespace
{

std::string feed_arguments(const WriterSpec &w, double seconds)
{
	char arguments[256];
	snprintf(arguments, sizeof(arguments),
		 "feed --camera %d --size %s --fps %g --format %s --delay %d --audio --marks "
		 "--seconds %g",
		 w.camera, w.size, w.fps, w.format, w.delay, seconds);
	return arguments;
}

// A ring is ready once the writer has filled every slot.
bool ring_ready(int32_t kind)
{
	FrameRing ring{};
	if (!ring_open_reader(&ring, kind))
		return false;
	const bool ready = ring_read_state(&ring) == RingReady;
	ring_close_reader(&ring, nullptr);
	return ready;
}

} // namespace

double frame_interval(double fps)
{
	// tevra-ring feed's own arithmetic, in whole nanoseconds.
	return double(uint64_t(1e9 / fps)) / 1e9;
}

std::string camera_name(int camera)
{
	return camera == 1 ? "Tevra-Camera" : "Tevra-Camera" + std::to_string(camera);
}

MarkedWriter::MarkedWriter(const WriterSpec &spec, double seconds)
    : camera_(spec.camera), process_(command_line(WRITER64_PATH, feed_arguments(spec, seconds)))
{
}

bool MarkedWriter::WaitForRings(double seconds) const
{
	const auto give_up = std::chrono::steady_clock::now() +
			     std::chrono::milliseconds(int64_t(seconds * 1000));
	while (!ring_ready(camera_ - 1) || !ring_ready(KindAudio)) {
		if (std::chrono::steady_clock::now() > give_up)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	return true;
}
