// The writer of the capture-device tests, in a process of its own as the host would be:
//   ring-feeder kind=0 size=1920x1080 fps=30 slots=10 delay=5 keep=0 seconds=20
//               pattern=bars|flat:Y:U:V|clock|count stamp=clock|ideal [nominal=WxH]
//               [stall=AT:FOR]
// It creates the NV12 ring (retrying for a while, because a reader may still hold the
// name), pushes frames at the given rate and closes the ring after `seconds`.
// Timestamps are the device clock in ns, or exact multiples of the frame interval.
// `nominal` overwrites the size the header announces (0x0 makes the ring unprobeable).
// `count` paints frame i in one grey level, count_level(i), so that a picture made of
// two frames shows; `stall` pushes nothing for FOR seconds from AT seconds on.
// Exit code 0 after a clean close, 2 when the ring could not be created.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device-clock.h"
#include "ring-writer.h"
#include "test-pattern.h"

namespace
{

struct Options {
	int32_t kind = KindVideo1;
	int32_t width = 1280, height = 720;
	double fps = 30;
	int32_t slots = 10, delay = 5;
	bool keep_ratio = false;
	double seconds = 20;
	std::string pattern = "bars";
	bool ideal_stamps = false;
	bool set_nominal = false;
	int32_t nominal_width = 0, nominal_height = 0;
	double stall_at = 0, stall_for = 0;
};

Options parse(int argc, char **argv)
{
	Options o;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		const size_t eq = arg.find('=');
		const std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
		if (key == "kind")
			o.kind = atoi(value.c_str());
		else if (key == "size")
			sscanf(value.c_str(), "%dx%d", &o.width, &o.height);
		else if (key == "fps")
			o.fps = atof(value.c_str());
		else if (key == "slots")
			o.slots = atoi(value.c_str());
		else if (key == "delay")
			o.delay = atoi(value.c_str());
		else if (key == "keep")
			o.keep_ratio = value == "1";
		else if (key == "seconds")
			o.seconds = atof(value.c_str());
		else if (key == "pattern")
			o.pattern = value;
		else if (key == "stamp")
			o.ideal_stamps = value == "ideal";
		else if (key == "nominal")
			o.set_nominal = sscanf(value.c_str(), "%dx%d", &o.nominal_width,
					       &o.nominal_height) == 2;
		else if (key == "stall")
			sscanf(value.c_str(), "%lf:%lf", &o.stall_at, &o.stall_for);
	}
	return o;
}

// An NV12 picture of any size: an odd width or height has a chroma pair and line of its
// own for its last column and line.
struct Nv12Frame {
	int32_t width, height;
	uint32_t chroma_line;
	std::vector<uint8_t> y, uv;

	Nv12Frame(int32_t w, int32_t h)
	    : width(w), height(h), chroma_line(uint32_t(w + 1) / 2 * 2), y(size_t(w) * h),
	      uv(size_t(chroma_line) * ((h + 1) / 2))
	{
	}

	void set(int32_t x, int32_t row, YuvColour c)
	{
		y[size_t(row) * width + x] = c.y;
		if (x % 2 == 0 && row % 2 == 0) {
			uint8_t *chroma = &uv[size_t(row / 2) * chroma_line + x];
			chroma[0] = c.u;
			chroma[1] = c.v;
		}
	}
};

// Paints lines `first` to `last` (exclusive) of the picture of frame `index`.
void paint(Nv12Frame &frame, const Options &o, uint32_t clock_low, uint64_t index, int32_t first,
	   int32_t last)
{
	YuvColour flat{0, 0, 0};
	const bool is_flat =
		sscanf(o.pattern.c_str(), "flat:%hhu:%hhu:%hhu", &flat.y, &flat.u, &flat.v) == 3;
	for (int32_t row = first; row < last; row++) {
		for (int32_t x = 0; x < frame.width; x++) {
			YuvColour c;
			if (is_flat)
				c = flat;
			else if (o.pattern == "count")
				c = YuvColour{count_level(index), 128, 128};
			else if (o.pattern == "clock")
				c = !is_clock_band(row, frame.height) ? YuvColour{60, 128, 128}
				    : clock_bit_set(x, frame.width, clock_low)
					    ? YuvColour{235, 128, 128}
					    : YuvColour{16, 128, 128};
			else
				c = bars_colour(x, row, frame.width, frame.height);
			frame.set(x, row, c);
		}
	}
}

} // namespace

int main(int argc, char **argv)
{
	const Options o = parse(argc, argv);
	const uint64_t interval_ns = uint64_t(1e9 / o.fps);
	FrameRing ring{};
	const uint64_t give_up = clock_elapsed(0) + 150000000; // 15 s
	while (!ring_create_writer(&ring, o.kind, kPixFmtNV12, o.width, o.height, interval_ns,
				   o.slots)) {
		if (clock_elapsed(0) > give_up)
			return 2;
		Sleep(20);
	}
	ring_set_delay(&ring, o.delay);
	ring_set_keep_ratio(&ring, o.keep_ratio);
	if (o.set_nominal)
		ring_set_frame_size(&ring, o.nominal_width, o.nominal_height);

	Nv12Frame frame(o.width, o.height);
	paint(frame, o, 0, 0, 0, o.height);
	const uint32_t line_sizes[2] = {uint32_t(o.width), frame.chroma_line};
	const uint8_t *planes[2] = {frame.y.data(), frame.uv.data()};
	const uint64_t start = clock_elapsed(0);
	const uint64_t interval = interval_ns / 100;
	// A stall moves the rest of the schedule on, as a writer that hung for a while.
	const uint64_t stall_at = uint64_t(o.stall_at * 1e7);
	const uint64_t stall_for = o.stall_for > 0 ? uint64_t(o.stall_for * 1e7) : 0;
	for (uint64_t i = 0;; i++) {
		uint64_t due = i * interval;
		if (stall_for && due >= stall_at)
			due += stall_for;
		if (due > uint64_t(o.seconds * 1e7))
			break;
		clock_wait_until(due, start);
		while (clock_elapsed(start) < due)
			Sleep(1);
		const uint64_t clock = clock_elapsed(0);
		if (o.pattern == "clock")
			paint(frame, o, uint32_t(clock), i, 0, (o.height + 7) / 8);
		else if (o.pattern == "count")
			paint(frame, o, 0, i, 0, o.height);
		const uint64_t timestamp = o.ideal_stamps ? (i + 1) * interval_ns : clock * 100;
		ring_push_video(&ring, line_sizes, o.width, o.height, planes, timestamp);
	}
	ring_close_writer(&ring);
	return 0;
}
