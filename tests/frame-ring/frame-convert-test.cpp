// The reader's conversion against libswscale's FAST_BILINEAR, which did all of it before:
// for every format the rings carry, into every format a pin delivers (YUY2, NV12, I420)
// and a table of sizes, on this processor and as on older ones without its SIMD
// instructions, the picture agrees with libswscale's, the bars are exactly black in every
// plane and nothing is written outside the picture's lines and planes.
#include "ring-reader.h"
#include "ring-test-support.h"
#include "ring-writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <libyuv/cpu_id.h>

extern "C" {
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace
{

// Two bilinear scalers differ in where they put their samples (by up to half a pixel)
// and in rounding; across the scene's ramps and edges that stays within these. A
// plane shifted by a line or a pixel, swapped chroma, the other colour matrix or a
// lost last line or column of an odd size does not.
constexpr double kMaxMeanDifference = 2.5; // per channel, out of 255
constexpr double kMinPsnr = 33;            // dB, per channel
constexpr double kMaxLineDifference = 40;  // mean of any one line or column

// The scene every source shows: ramps in all three channels, running in different
// directions so that swapped channels show, and one hard-edged block.
void scene(double fx, double fy, bool rgb, uint8_t out[3])
{
	const bool block = fx >= 0.25 && fx < 0.5 && fy >= 0.3 && fy < 0.7;
	double c[3];
	if (rgb) {
		c[0] = block ? 240 : 250 * fx;
		c[1] = block ? 30 : 40 + 200 * fy;
		c[2] = block ? 60 : 200 - 150 * fx * fy;
	} else {
		c[0] = block ? 225 : 30 + 160 * fx + 30 * fy;
		c[1] = block ? 90 : 70 + 110 * fy;
		c[2] = block ? 170 : 190 - 120 * fx;
	}
	for (int k = 0; k < 3; k++)
		out[k] = uint8_t(lround(c[k]));
}

// Channel k of the scene sampled at the centre of sample (x, y) of a grid of `columns`
// by `rows` over the picture.
uint8_t sample(int k, int x, int y, int columns, int rows, bool rgb)
{
	uint8_t c[3];
	scene((x + 0.5) / columns, (y + 0.5) / rows, rgb, c);
	return c[k];
}

// The scene in `format` at `width` x `height`, every line padded by 8 bytes.
TestFrame scene_frame(int32_t format, int32_t width, int32_t height)
{
	TestFrame frame;
	frame.width = width;
	frame.height = height;
	const int w = width, h = height, cw = (w + 1) / 2, ch = (h + 1) / 2;
	const int count = ring_plane_count(format);
	frame.planes.resize(count);
	for (int k = 0; k < count; k++) {
		const bool subsampled =
			k > 0 && (format == kPixFmtYUV420P || format == kPixFmtNV12);
		const int rows = subsampled ? ch : h;
		const uint32_t packed = ring_packed_line_size(format, k, uint32_t(w));
		frame.line_sizes[k] = packed + 8;
		frame.planes[k].assign(size_t(frame.line_sizes[k]) * rows, 0xEE);
		// libswscale reads an odd-width packed 4:2:2 line's last pair whole, so the
		// padding holds the rest of it.
		const bool packed_422 = format == kPixFmtYUYV422 || format == kPixFmtUYVY422;
		const uint32_t filled = packed_422 ? uint32_t(cw) * 4 : packed;
		for (int y = 0; y < rows; y++) {
			uint8_t *line = frame.planes[k].data() + size_t(y) * frame.line_sizes[k];
			for (uint32_t i = 0; i < filled; i++) {
				const int x = int(i);
				switch (format) {
				case kPixFmtYUV420P:
					line[i] = k == 0 ? sample(0, x, y, w, h, false)
							 : sample(k, x, y, cw, ch, false);
					break;
				case kPixFmtNV12:
					line[i] =
						k == 0 ? sample(0, x, y, w, h, false)
						       : sample(1 + x % 2, x / 2, y, cw, ch, false);
					break;
				case kPixFmtYUV444P:
				case kPixFmtGray8:
					line[i] = sample(k, x, y, w, h, false);
					break;
				case kPixFmtYUYV422:
				case kPixFmtUYVY422: {
					// Y U Y V (or U Y V Y): luma at every other byte.
					const bool luma =
						(x % 2 == 0) == (format == kPixFmtYUYV422);
					line[i] = luma ? sample(0, x / 2, y, w, h, false)
						       : sample(x % 4 < 2 ? 1 : 2, x / 4, y, cw, h,
								false);
					break;
				}
				case kPixFmtBGRA:
					line[i] = x % 4 == 3
							  ? 255
							  : sample(2 - x % 4, x / 4, y, w, h, true);
					break;
				case kPixFmtRGBA:
					line[i] = x % 4 == 3 ? 255
							     : sample(x % 4, x / 4, y, w, h, true);
					break;
				}
			}
		}
		frame.pointers[k] = frame.planes[k].data();
	}
	return frame;
}

struct Format {
	int32_t format;
	const char *name;
};

// The instructions the conversion may use, as libyuv reports them to it and to itself.
struct Processor {
	const char *name;
	int flags;
};

struct Size {
	const char *what;
	int32_t src_w, src_h, dst_w, dst_h;
	bool keep;
	int32_t pic_x, pic_y, pic_w, pic_h; // where the picture lands, in pixels
	// Where it lands in NV12 and I420, whose chroma covers pairs of lines, when that
	// differs; -1 for the same place.
	int32_t pic_y_420 = -1, pic_h_420 = -1;
};

bool planar(int32_t format)
{
	return format != kPixFmtYUYV422;
}

// One plane of a destination: where it starts, its line stride, the bytes of a line that
// belong to the picture's width, its lines, and the bytes of its black.
struct PlaneLayout {
	size_t offset;
	int stride, bytes, lines;
	uint8_t black[4];
};

// The planes as the pins lay them out: luma lines of `stride` bytes, NV12's chroma lines
// as long, I420's half as long.
std::vector<PlaneLayout> layout(int32_t format, int w, int h, int stride)
{
	if (!planar(format))
		return {{0, stride, w * 2, h, {0, 128, 0, 128}}};
	const size_t chroma = size_t(stride) * h;
	std::vector<PlaneLayout> planes = {{0, stride, w, h, {16, 16, 16, 16}}};
	if (format == kPixFmtNV12)
		planes.push_back({chroma, stride, w, h / 2, {128, 128, 128, 128}});
	else
		for (int k = 0; k < 2; k++)
			planes.push_back({chroma + size_t(k) * (stride / 2) * (h / 2),
					  stride / 2,
					  w / 2,
					  h / 2,
					  {128, 128, 128, 128}});
	return planes;
}

// One channel (Y, U or V) of a picture: its first sample, line stride, the step between
// its samples along a line, and its size in samples.
struct Channel {
	const uint8_t *first;
	int stride, step, width, height;
	uint8_t at(int x, int y) const { return first[size_t(y) * stride + size_t(x) * step]; }
};

// The picture of `w` x `h` pixels at `x`, `y` of `picture`, laid out as `planes` say.
std::vector<Channel> channels(int32_t format, const uint8_t *picture,
			      const std::vector<PlaneLayout> &planes, int x, int y, int w, int h)
{
	const PlaneLayout &p0 = planes[0];
	if (!planar(format)) {
		const uint8_t *at = picture + size_t(y) * p0.stride + size_t(x) * 2;
		return {{at, p0.stride, 2, w, h},
			{at + 1, p0.stride, 4, w / 2, h},
			{at + 3, p0.stride, 4, w / 2, h}};
	}
	std::vector<Channel> result = {
		{picture + size_t(y) * p0.stride + size_t(x), p0.stride, 1, w, h}};
	for (int k = 0; k < 2; k++) {
		const PlaneLayout &p = planes[format == kPixFmtNV12 ? 1 : 1 + k];
		const int step = format == kPixFmtNV12 ? 2 : 1;
		const uint8_t *at = picture + p.offset + size_t(y / 2) * p.stride +
				    size_t(x / 2) * step + (format == kPixFmtNV12 ? k : 0);
		result.push_back({at, p.stride, step, w / 2, h / 2});
	}
	return result;
}

// How far one channel of a picture is from the reference's.
struct Agreement {
	double mean, psnr, worst_line, worst_column;
};

Agreement compare(const Channel &a, const Channel &b)
{
	Agreement result{};
	std::vector<double> lines(size_t(a.height)), columns(size_t(a.width));
	double squares = 0;
	for (int y = 0; y < a.height; y++)
		for (int x = 0; x < a.width; x++) {
			const double d = std::abs(int(a.at(x, y)) - int(b.at(x, y)));
			result.mean += d;
			squares += d * d;
			lines[size_t(y)] += d;
			columns[size_t(x)] += d;
		}
	const double count = double(a.width) * a.height;
	result.mean /= count;
	const double mse = squares / count;
	result.psnr = mse == 0 ? 99 : 10 * log10(255.0 * 255.0 / mse);
	for (double line : lines)
		result.worst_line = std::max(result.worst_line, line / a.width);
	for (double column : columns)
		result.worst_column = std::max(result.worst_column, column / a.height);
	return result;
}

// libswscale's FAST_BILINEAR picture of `frame` in `dst_format`, the conversion as it
// was before, with lines of `stride` bytes.
std::vector<uint8_t> reference(int32_t format, const TestFrame &frame, int32_t dst_format, int w,
			       int h, const std::vector<PlaneLayout> &planes)
{
	const size_t size =
		planes.back().offset + size_t(planes.back().stride) * planes.back().lines;
	// Its own copies store aligned, so they write to memory of av_malloc's alignment:
	// the heap of a 32-bit Windows process gives only 8 bytes.
	uint8_t *aligned = static_cast<uint8_t *>(av_malloc(size));
	SwsContext *sws = sws_getContext(frame.width, frame.height, AVPixelFormat(format), w, h,
					 AVPixelFormat(dst_format), SWS_FAST_BILINEAR, nullptr,
					 nullptr, nullptr);
	const int strides[4] = {int(frame.line_sizes[0]), int(frame.line_sizes[1]),
				int(frame.line_sizes[2])};
	uint8_t *targets[4] = {};
	int target_strides[4] = {};
	for (size_t k = 0; k < planes.size(); k++) {
		targets[k] = aligned + planes[k].offset;
		target_strides[k] = planes[k].stride;
	}
	const uint8_t *sources[4] = {frame.pointers[0], frame.pointers[1], frame.pointers[2]};
	sws_scale(sws, sources, strides, 0, frame.height, targets, target_strides);
	sws_freeContext(sws);
	std::vector<uint8_t> picture(aligned, aligned + size);
	av_free(aligned);
	return picture;
}

// One conversion of the scene from `format` into `to` (its bars and nothing written
// outside its planes) against libswscale's.
void expect_conversion(int32_t format, int32_t to, const Size &s)
{
	const bool planar_420 = planar(to);
	const int pic_y = planar_420 && s.pic_y_420 >= 0 ? s.pic_y_420 : s.pic_y;
	const int pic_h = planar_420 && s.pic_h_420 >= 0 ? s.pic_h_420 : s.pic_h;

	// The ring is wider than the frames so that their padded lines fit.
	FrameRing writer{}, reader{};
	ASSERT_TRUE(
		ring_create_writer(&writer, KindVideo2, format, s.src_w + 8, s.src_h, 33333333, 3));
	ring_set_delay(&writer, 1);
	ring_set_keep_ratio(&writer, s.keep);
	const TestFrame frame = scene_frame(format, s.src_w, s.src_h);
	for (int i = 0; i < 2; i++)
		ASSERT_TRUE(ring_push_video(&writer, frame.line_sizes, s.src_w, s.src_h,
					    frame.pointers, i));

	// Lines padded, and guard bytes after the last plane.
	const int stride = (planar_420 ? s.dst_w : s.dst_w * 2) + 32;
	const std::vector<PlaneLayout> planes = layout(to, s.dst_w, s.dst_h, stride);
	const size_t end =
		planes.back().offset + size_t(planes.back().stride) * planes.back().lines;
	std::vector<uint8_t> picture(end + 64, 0x55);
	ScaleContext scale{nullptr, to, s.dst_w, s.dst_h, 0, 0, stride};
	ASSERT_TRUE(ring_open_reader(&reader, KindVideo2));
	uint64_t ts;
	const bool pulled = ring_pull_video(&reader, &scale, picture.data(), &ts);
	ring_close_reader(&reader, &scale);
	ring_close_writer(&writer);
	ASSERT_TRUE(pulled);

	for (size_t i = end; i < picture.size(); i++)
		ASSERT_EQ(picture[i], 0x55) << "written past the destination";
	// Each plane: its padding untouched, its bars black. A plane's lines cover pixels or
	// (chroma) pairs of them.
	for (size_t k = 0; k < planes.size(); k++) {
		const PlaneLayout &pl = planes[k];
		const int bytes_per_x = planar_420 ? 1 : 2;
		const int divide = k == 0 ? 1 : 2;
		const int per_pixel = to == kPixFmtYUV420P && k > 0 ? 2 : 1;
		for (int y = 0; y < pl.lines; y++) {
			const uint8_t *line = picture.data() + pl.offset + size_t(y) * pl.stride;
			for (int i = pl.bytes; i < pl.stride; i++)
				ASSERT_EQ(line[i], 0x55)
					<< "written past line " << y << " of plane " << k;
			for (int i = 0; i < pl.bytes; i++) {
				const int x = i * per_pixel / bytes_per_x;
				const int py = y * divide;
				const bool inside = x >= s.pic_x && x < s.pic_x + s.pic_w &&
						    py >= pic_y && py < pic_y + pic_h;
				if (!inside)
					ASSERT_EQ(line[i], pl.black[i % 4])
						<< "plane " << k << " at " << i << "," << y;
			}
		}
	}

	// libswscale's own 4:2:0 copies write past lines (and crash) unless they are a
	// multiple of 64 bytes, and its NV12 to NV12 leaves the chroma out: NV12 is compared
	// with its I420.
	const int ref_stride = ((planar_420 ? s.pic_w : s.pic_w * 2) + 63) & ~63;
	const int32_t ref_format = to == kPixFmtNV12 ? kPixFmtYUV420P : to;
	const std::vector<PlaneLayout> ref_planes = layout(ref_format, s.pic_w, pic_h, ref_stride);
	const std::vector<uint8_t> expected =
		reference(format, frame, ref_format, s.pic_w, pic_h, ref_planes);
	const std::vector<Channel> got =
		channels(to, picture.data(), planes, s.pic_x, pic_y, s.pic_w, pic_h);
	const std::vector<Channel> want =
		channels(ref_format, expected.data(), ref_planes, 0, 0, s.pic_w, pic_h);
	const char *channel[3] = {"Y", "U", "V"};
	for (int k = 0; k < 3; k++) {
		const Agreement a = compare(got[k], want[k]);
		EXPECT_LE(a.mean, kMaxMeanDifference) << channel[k];
		EXPECT_GE(a.psnr, kMinPsnr) << channel[k];
		EXPECT_LE(a.worst_line, kMaxLineDifference) << channel[k];
		EXPECT_LE(a.worst_column, kMaxLineDifference) << channel[k];
	}
}

} // namespace

TEST(FrameConversion, MatchesLibswscaleWithBlackBarsAndNothingOutside)
{
	const Format formats[] = {
		{kPixFmtNV12, "nv12"},    {kPixFmtYUV420P, "i420"}, {kPixFmtYUV444P, "i444"},
		{kPixFmtYUYV422, "yuy2"}, {kPixFmtUYVY422, "uyvy"}, {kPixFmtBGRA, "bgra"},
		{kPixFmtRGBA, "rgba"},    {kPixFmtGray8, "y800"},
	};
	const Format destinations[] = {
		{kPixFmtYUYV422, "to yuy2"}, {kPixFmtNV12, "to nv12"}, {kPixFmtYUV420P, "to i420"}};
	const Size sizes[] = {
		{"same size", 320, 180, 320, 180, false, 0, 0, 320, 180},
		{"same size, odd height", 320, 179, 320, 179, false, 0, 0, 320, 179},
		{"odd height to even", 320, 179, 320, 180, false, 0, 0, 320, 180},
		{"down by 2", 640, 360, 320, 180, false, 0, 0, 320, 180},
		{"down by 1.5", 480, 270, 320, 180, false, 0, 0, 320, 180},
		{"down by 3", 960, 540, 320, 180, false, 0, 0, 320, 180},
		{"up, stretched", 200, 150, 320, 180, false, 0, 0, 320, 180},
		{"letterbox", 640, 240, 320, 180, true, 0, 30, 320, 120},
		{"letterbox, odd picture height", 640, 250, 320, 180, true, 0, 27, 320, 125, 28,
		 124},
		{"pillarbox at the source's size", 240, 180, 320, 180, true, 40, 0, 240, 180},
		{"pillarbox, scaled", 180, 240, 320, 180, true, 96, 0, 128, 180},
		{"odd size, down", 321, 181, 320, 180, false, 0, 0, 320, 180},
		{"odd size, up", 161, 91, 320, 180, false, 0, 0, 320, 180},
		{"odd size, pillarbox", 319, 241, 320, 180, true, 44, 0, 232, 180},
		{"odd destination width", 320, 180, 161, 91, false, 0, 0, 160, 91},
	};
	const int sse2 = libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2;
	const Processor processors[] = {
		{"this processor", -1},
		{"SSSE3 without AVX", sse2 | libyuv::kCpuHasSSSE3},
		{"SSE2 only", sse2},
	};
	// The processor's own flags come back however the cases end.
	struct Restore {
		~Restore() { libyuv::MaskCpuFlags(-1); }
	} restore;
	for (const Processor &p : processors)
		for (const Format &to : destinations)
			for (const Format &f : formats)
				for (const Size &s : sizes) {
					// 4:2:0 has no layout for an odd size; the pins
					// offer none.
					if (planar(to.format) && (s.dst_w % 2 || s.dst_h % 2))
						continue;
					libyuv::MaskCpuFlags(p.flags);
					SCOPED_TRACE(::testing::Message()
						     << p.name << ", " << f.name << " " << to.name
						     << ", " << s.what);
					expect_conversion(f.format, to.format, s);
				}
}
