// The reader's conversion against libswscale's FAST_BILINEAR, which did all of it before:
// for every format the rings carry and a table of sizes, on this processor and as on
// older ones without its SIMD instructions, the picture agrees with libswscale's, the
// bars are exactly black and nothing is written outside the picture's lines.
#include "ring-reader.h"
#include "ring-test-support.h"
#include "ring-writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <libyuv/cpu_id.h>

extern "C" {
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
};

// How far a YUY2 picture is from the reference, channel by channel (Y, U, V).
struct Agreement {
	double mean[3];
	double psnr[3];
	double worst_line[3];
	double worst_column[3];
};

Agreement compare(const uint8_t *a, int a_stride, const uint8_t *b, int b_stride, int w, int h)
{
	Agreement result{};
	std::vector<double> lines(size_t(h) * 3), columns(size_t(w) * 2 * 3);
	double squares[3] = {}, counts[3] = {};
	for (int y = 0; y < h; y++)
		for (int i = 0; i < w * 2; i++) {
			const int k = i % 2 == 0 ? 0 : i % 4 == 1 ? 1 : 2;
			const double d =
				std::abs(int(a[y * a_stride + i]) - int(b[y * b_stride + i]));
			result.mean[k] += d;
			squares[k] += d * d;
			counts[k]++;
			lines[size_t(y) * 3 + k] += d;
			columns[size_t(k == 0 ? i / 2 : i / 4) * 3 + k] += d;
		}
	for (int k = 0; k < 3; k++) {
		const int per_line = k == 0 ? w : w / 2;
		result.mean[k] /= counts[k];
		const double mse = squares[k] / counts[k];
		result.psnr[k] = mse == 0 ? 99 : 10 * log10(255.0 * 255.0 / mse);
		for (int y = 0; y < h; y++)
			result.worst_line[k] =
				std::max(result.worst_line[k], lines[size_t(y) * 3 + k] / per_line);
		for (int x = 0; x < per_line; x++)
			result.worst_column[k] =
				std::max(result.worst_column[k], columns[size_t(x) * 3 + k] / h);
	}
	return result;
}

// libswscale's FAST_BILINEAR picture of `frame`, the conversion as it was before.
std::vector<uint8_t> reference(int32_t format, const TestFrame &frame, int w, int h)
{
	std::vector<uint8_t> picture(size_t(w) * h * 2);
	SwsContext *sws =
		sws_getContext(frame.width, frame.height, AVPixelFormat(format), w, h,
			       AV_PIX_FMT_YUYV422, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
	const int strides[4] = {int(frame.line_sizes[0]), int(frame.line_sizes[1]),
				int(frame.line_sizes[2])};
	uint8_t *targets[4] = {picture.data()};
	const int target_strides[4] = {w * 2};
	sws_scale(sws, frame.pointers, strides, 0, frame.height, targets, target_strides);
	sws_freeContext(sws);
	return picture;
}

} // namespace

TEST(FrameConversion, MatchesLibswscaleWithBlackBarsAndNothingOutside)
{
	const Format formats[] = {
		{kPixFmtNV12, "nv12"},    {kPixFmtYUV420P, "i420"}, {kPixFmtYUV444P, "i444"},
		{kPixFmtYUYV422, "yuy2"}, {kPixFmtUYVY422, "uyvy"}, {kPixFmtBGRA, "bgra"},
		{kPixFmtRGBA, "rgba"},    {kPixFmtGray8, "y800"},
	};
	const Size sizes[] = {
		{"same size", 320, 180, 320, 180, false, 0, 0, 320, 180},
		{"same size, odd height", 320, 179, 320, 179, false, 0, 0, 320, 179},
		{"down by 2", 640, 360, 320, 180, false, 0, 0, 320, 180},
		{"down by 1.5", 480, 270, 320, 180, false, 0, 0, 320, 180},
		{"down by 3", 960, 540, 320, 180, false, 0, 0, 320, 180},
		{"up, stretched", 200, 150, 320, 180, false, 0, 0, 320, 180},
		{"letterbox", 640, 240, 320, 180, true, 0, 30, 320, 120},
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
	const uint8_t black[4] = {0, 128, 0, 128};
	for (const Processor &p : processors)
		for (const Format &f : formats)
			for (const Size &s : sizes) {
				libyuv::MaskCpuFlags(p.flags);
				SCOPED_TRACE(::testing::Message()
					     << p.name << ", " << f.name << ", " << s.what);
				// The ring is wider than the frames so that their padded lines fit.
				FrameRing writer{}, reader{};
				ASSERT_TRUE(ring_create_writer(&writer, KindVideo2, f.format,
							       s.src_w + 8, s.src_h, 33333333, 3));
				ring_set_delay(&writer, 1);
				ring_set_keep_ratio(&writer, s.keep);
				const TestFrame frame = scene_frame(f.format, s.src_w, s.src_h);
				for (int i = 0; i < 2; i++)
					ASSERT_TRUE(ring_push_video(&writer, frame.line_sizes,
								    s.src_w, s.src_h,
								    frame.pointers, i));

				// Lines padded, and guard bytes after the last one.
				const int stride = s.dst_w * 2 + 32;
				std::vector<uint8_t> picture(size_t(stride) * s.dst_h + 64, 0x55);
				ScaleContext scale{nullptr, kPixFmtYUYV422, s.dst_w, s.dst_h, 0,
						   0,       stride};
				ASSERT_TRUE(ring_open_reader(&reader, KindVideo2));
				uint64_t ts;
				const bool pulled =
					ring_pull_video(&reader, &scale, picture.data(), &ts);
				ring_close_reader(&reader, &scale);
				ring_close_writer(&writer);
				ASSERT_TRUE(pulled);

				for (size_t i = size_t(stride) * s.dst_h; i < picture.size(); i++)
					ASSERT_EQ(picture[i], 0x55)
						<< "written past the destination";
				for (int y = 0; y < s.dst_h; y++) {
					const uint8_t *line = picture.data() + size_t(y) * stride;
					for (int i = s.dst_w * 2; i < stride; i++)
						ASSERT_EQ(line[i], 0x55)
							<< "written past line " << y;
					for (int i = 0; i < s.dst_w * 2; i++) {
						const int x = i / 2;
						const bool inside =
							x >= s.pic_x && x < s.pic_x + s.pic_w &&
							y >= s.pic_y && y < s.pic_y + s.pic_h;
						if (!inside)
							ASSERT_EQ(line[i], black[i % 4])
								<< x << "," << y;
					}
				}

				const std::vector<uint8_t> expected =
					reference(f.format, frame, s.pic_w, s.pic_h);
				const uint8_t *area =
					picture.data() + size_t(s.pic_y) * stride + s.pic_x * 2;
				const Agreement a = compare(area, stride, expected.data(),
							    s.pic_w * 2, s.pic_w, s.pic_h);
				const char *channel[3] = {"Y", "U", "V"};
				for (int k = 0; k < 3; k++) {
					EXPECT_LE(a.mean[k], kMaxMeanDifference) << channel[k];
					EXPECT_GE(a.psnr[k], kMinPsnr) << channel[k];
					EXPECT_LE(a.worst_line[k], kMaxLineDifference)
						<< channel[k];
					EXPECT_LE(a.worst_column[k], kMaxLineDifference)
						<< channel[k];
				}
			}
}
