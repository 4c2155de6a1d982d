// The frame ring's cost against the bare operation it wraps: a push against memcpy of
// the same bytes, a pull-and-convert against sws_scale of the same conversion.
#include "bench-timer.h"
#include "ring-reader.h"
#include "ring-writer.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace
{

// A 1080p frame of one grey level, its planes packed back to back.
struct PackedFrame {
	PackedFrame(int32_t format, int32_t w, int32_t h)
	    : bytes(size_t(ring_frame_bytes(format, w, h)), 0x80)
	{
		size_t offset = 0;
		for (int k = 0; k < ring_plane_count(format); k++) {
			lines[k] = ring_packed_line_size(format, k, w);
			pointers[k] = bytes.data() + offset;
			offset += ring_plane_bytes(format, k, lines[k], h);
		}
	}
	std::vector<uint8_t> bytes;
	const uint8_t *pointers[3] = {};
	uint32_t lines[3] = {};
};

struct Source {
	int32_t format;
	const char *name;
};

// Both timings of one comparison and their ratio; each name is a pattern that takes
// the source's format name.
void report_comparison(const Source &s, const Timings &t, const char *baseline,
		       const char *measured, const char *ratio_name, double ratio, const char *goal)
{
	char name[64];
	snprintf(name, sizeof(name), baseline, s.name);
	report_time(name, t.baseline);
	snprintf(name, sizeof(name), measured, s.name);
	report_time(name, t.measured);
	snprintf(name, sizeof(name), ratio_name, s.name);
	report_ratio(name, ratio, goal);
}

void bench_push(const Source &s)
{
	const int32_t w = 1920, h = 1080;
	const PackedFrame frame(s.format, w, h);
	const size_t bytes = frame.bytes.size();
	FrameRing ring{};
	if (!ring_create_writer(&ring, KindVideo1, s.format, w, h, 33333333, 4)) {
		fprintf(stderr, "cannot create the ring\n");
		return;
	}
	// The baseline copies the same bytes into the same slots, in the same turn.
	int slot = 0;
	const Timings t = time_side_by_side(
		[&] {
			uint8_t *payload = reinterpret_cast<uint8_t *>(ring.header) + 64 + 32 +
					   size_t(slot) * ring.header->slot_size;
			memcpy(payload, frame.bytes.data(), bytes);
			slot = (slot + 1) % 4;
		},
		[&] { ring_push_video(&ring, frame.lines, w, h, frame.pointers, 1); });
	ring_close_writer(&ring);
	report_comparison(s, t, "memcpy 1080p %s", "push 1080p %s", "push/memcpy throughput %s",
			  t.baseline / t.measured, ">= 0.9");
}

void bench_pull(const Source &s)
{
	const int32_t w = 1920, h = 1080, dw = 1280, dh = 720;
	FrameRing writer{}, reader{};
	reader.index = -1;
	if (!ring_create_writer(&writer, KindVideo1, s.format, w, h, 33333333, 4) ||
	    !ring_open_reader(&reader, KindVideo1)) {
		fprintf(stderr, "cannot create the ring\n");
		return;
	}
	ring_set_delay(&writer, 1);
	const PackedFrame frame(s.format, w, h);
	for (int i = 0; i < 4; i++)
		ring_push_video(&writer, frame.lines, w, h, frame.pointers, i);

	std::vector<uint8_t> picture(size_t(dw) * dh * 2);
	ScaleContext scale{nullptr, kPixFmtYUYV422, dw, dh, 0, 0, dw * 2};
	uint64_t ts;
	// Both convert from the same slot of the same mapping.
	const uint8_t *slot = reinterpret_cast<const uint8_t *>(writer.header) + 64 + 32;
	const uint8_t *src[3] = {slot, slot + frame.lines[0] * h, nullptr};
	const int strides[3] = {int(frame.lines[0]), int(frame.lines[1]), 0};
	uint8_t *dst[1] = {picture.data()};
	const int dst_stride[1] = {dw * 2};
	SwsContext *bare = sws_getContext(w, h, AVPixelFormat(s.format), dw, dh, AV_PIX_FMT_YUYV422,
					  SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
	const Timings t =
		time_side_by_side([&] { sws_scale(bare, src, strides, 0, h, dst, dst_stride); },
				  [&] {
					  reader.index =
						  0; // always an older slot than write_index (3)
					  ring_pull_video(&reader, &scale, picture.data(), &ts);
				  });
	sws_freeContext(bare);
	ring_close_reader(&reader, &scale);
	ring_close_writer(&writer);
	report_comparison(s, t, "sws_scale %s 1080p to yuy2 720p", "pull %s 1080p to yuy2 720p",
			  "pull/sws_scale time %s", t.measured / t.baseline, "<= 1.05");
}

} // namespace

int main()
{
	const Source sources[] = {{kPixFmtNV12, "nv12"}, {kPixFmtBGRA, "bgra"}};
	for (const Source &s : sources)
		bench_push(s);
	for (const Source &s : sources)
		bench_pull(s);
	return 0;
}
