// The frame ring's cost against the bare operation it wraps: a push against memcpy of
// the same bytes; a pull, which converts, against sws_scale of the same conversion (what
// the reader did before it used libyuv) and against a plain copy of its output.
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

// The ring holds this many frames for the pulls to rotate through (and one more, the slot
// write_index names): like a live camera's, each frame then comes from memory rather
// than from the cache.
constexpr int kFrames = 12;

// One conversion the reader does, the speed-up over libswscale it should reach and, for
// the most common one, how close to a plain copy of its output it should come.
struct PullCase {
	Source source;
	int32_t dst_w, dst_h;
	const char *speedup_goal;
	const char *memcpy_goal; // or null
};

void bench_pull(const PullCase &c)
{
	const Source &s = c.source;
	const int32_t w = 1920, h = 1080, dw = c.dst_w, dh = c.dst_h;
	FrameRing writer{}, reader{};
	reader.index = -1;
	if (!ring_create_writer(&writer, KindVideo1, s.format, w, h, 33333333, kFrames + 1) ||
	    !ring_open_reader(&reader, KindVideo1)) {
		fprintf(stderr, "cannot create the ring\n");
		return;
	}
	ring_set_delay(&writer, 1);
	const PackedFrame frame(s.format, w, h);
	for (int i = 0; i <= kFrames; i++)
		ring_push_video(&writer, frame.lines, w, h, frame.pointers, i);

	std::vector<uint8_t> picture(size_t(dw) * dh * 2);
	ScaleContext scale{nullptr, kPixFmtYUYV422, dw, dh, 0, 0, dw * 2};
	uint64_t ts;
	int pulled = 0;
	auto pull = [&] {
		reader.index = pulled++ % kFrames; // never the slot write_index names
		ring_pull_video(&reader, &scale, picture.data(), &ts);
	};
	// The bare sws_scale converts from the same slots of the same mapping.
	SwsContext *bare = sws_getContext(w, h, AVPixelFormat(s.format), dw, dh, AV_PIX_FMT_YUYV422,
					  SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
	const int strides[3] = {int(frame.lines[0]), int(frame.lines[1]), 0};
	uint8_t *dst[1] = {picture.data()};
	const int dst_stride[1] = {dw * 2};
	int scaled = 0;
	auto scale_bare = [&] {
		const uint8_t *slot = reinterpret_cast<const uint8_t *>(writer.header) + 64 + 32 +
				      size_t(scaled++ % kFrames) * writer.header->slot_size;
		const uint8_t *src[3] = {slot, slot + frame.lines[0] * h, nullptr};
		sws_scale(bare, src, strides, 0, h, dst, dst_stride);
	};

	char name[64], baseline[64], measured[64];
	snprintf(baseline, sizeof(baseline), "sws_scale %%s 1080p to yuy2 %dp", dh);
	snprintf(measured, sizeof(measured), "pull %%s 1080p to yuy2 %dp", dh);
	snprintf(name, sizeof(name), "sws_scale/pull speed-up %%s to %dp", dh);
	Timings t = time_side_by_side(scale_bare, pull);
	report_comparison(s, t, baseline, measured, name, t.baseline / t.measured, c.speedup_goal);
	if (c.memcpy_goal) {
		// A copy of the output, from as many frames as the pulls rotate through.
		std::vector<std::vector<uint8_t>> outputs(kFrames, picture);
		int copied = 0;
		t = time_side_by_side(
			[&] {
				const auto &from = outputs[copied++ % kFrames];
				memcpy(picture.data(), from.data(), from.size());
			},
			pull);
		snprintf(baseline, sizeof(baseline), "memcpy yuy2 %dp", dh);
		snprintf(name, sizeof(name), "pull/memcpy time %%s to %dp", dh);
		report_comparison(s, t, baseline, measured, name, t.measured / t.baseline,
				  c.memcpy_goal);
	}
	sws_freeContext(bare);
	ring_close_reader(&reader, &scale);
	ring_close_writer(&writer);
}

} // namespace

int main()
{
	const Source nv12{kPixFmtNV12, "nv12"}, bgra{kPixFmtBGRA, "bgra"};
	for (const Source &s : {nv12, bgra})
		bench_push(s);
	const PullCase pulls[] = {
		{nv12, 1920, 1080, ">= 3.5", "<= 2"},
		{bgra, 1920, 1080, ">= 4.5", nullptr},
		{nv12, 1280, 720, ">= 1.5", nullptr},
		{bgra, 1280, 720, ">= 4", nullptr},
	};
	for (const PullCase &c : pulls)
		bench_pull(c);
	return 0;
}
