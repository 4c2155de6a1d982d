#include "frame-convert.h"

#include "ring-reader.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

extern "C" {
#include <libswscale/swscale.h>
}

namespace
{

// Where the scaled picture goes in the destination, keeping the source's aspect ratio
// with black bars when asked to: `left` bytes into each of the lines from `top` on.
struct PictureArea {
	int32_t left, top, width, height;
};

PictureArea fit_picture(const ScaleContext *scale, int32_t src_w, int32_t src_h, bool keep)
{
	const int32_t w = scale->dst_width, h = scale->dst_height;
	PictureArea area{0, 0, w, h};
	if (!keep)
		return area;
	const double rw = double(w) / src_w, rh = double(h) / src_h;
	if (rw > rh) {
		const double scaled = src_w * rh;
		area.width = (scaled < w ? int32_t(scaled) : w) & ~7;
		area.left = (w - area.width) & ~3;
	} else if (rh > rw) {
		const double scaled = src_h * rw;
		area.height = scaled < h ? int32_t(scaled) : h;
		area.top = (h - area.height) / 2;
	}
	return area;
}

void paint_black(uint8_t *start, int64_t bytes)
{
	const uint8_t black[4] = {0, 128, 0, 128}; // Y 0, U 128, Y 0, V 128 in YUY2 byte order
	int64_t x = 0;
	for (; x + 4 <= bytes; x += 4)
		memcpy(start + x, black, 4);
	// The last pixel of an odd-width line is half a pair.
	if (x + 2 <= bytes)
		memcpy(start + x, black, 2);
}

// Paints everything around the picture black. This runs for every frame, not only when
// the conversion changes: a client's buffers take turns, and each must show black bars.
void paint_bars(const ScaleContext *scale, const PictureArea &area, uint8_t *destination)
{
	const int64_t line_bytes = int64_t(scale->dst_width) * 2;
	const int64_t right = area.left + int64_t(area.width) * 2;
	for (int32_t y = 0; y < scale->dst_height; y++) {
		uint8_t *line = destination + int64_t(y) * scale->dst_stride;
		if (y < area.top || y >= area.top + area.height) {
			paint_black(line, line_bytes);
			continue;
		}
		paint_black(line, area.left);
		paint_black(line + right, line_bytes - right);
	}
}

// How the frames of one source size become the picture. libyuv converts at the source's
// size and scales RGB; scaling YUV planes is libswscale's, whose horizontal filter is
// faster than libyuv's (the ring bench shows both).
enum class Route {
	Swscale, // YUV and grey to be scaled, and destination formats other than YUY2
	Copy,    // YUY2 at its own size
	Swap,    // UYVY at its own size: YUY2's bytes with each pair swapped
	Planar,  // I420, NV12, I444 at their own size: as I420, each chroma line used twice
	Rgb,     // RGB at any size, grey at its own: converted a strip at a time
};

// The RGB route converts this many lines at a time through its strip planes, which
// then stay in the cache between the steps.
constexpr int kStripLines = 16;

struct Plane {
	uint8_t *data;
	int stride;
};

// Gives planes their share of one block. Lines are rounded up to 64 bytes, which suits
// libyuv's SIMD rows.
class Block
{
public:
	void add(Plane *plane, int line_bytes, int lines)
	{
		*plane = {nullptr, (line_bytes + 63) & ~63};
		planes_[count_] = plane;
		lines_[count_++] = lines;
		bytes_ += size_t(plane->stride) * size_t(lines);
	}
	uint8_t *allocate()
	{
		uint8_t *memory = static_cast<uint8_t *>(malloc(bytes_ ? bytes_ : 1));
		size_t offset = 0;
		for (int i = 0; memory && i < count_; i++) {
			planes_[i]->data = memory + offset;
			offset += size_t(planes_[i]->stride) * size_t(lines_[i]);
		}
		return memory;
	}

private:
	Plane *planes_[5] = {};
	int lines_[5] = {};
	int count_ = 0;
	size_t bytes_ = 0;
};

// The source width the conversion uses. Packed 4:2:2 is read in whole pairs, and an
// odd-width line holds only half of its last pair: that last pixel is left out.
int32_t usable_width(const SourceFrame &f)
{
	const bool packed = f.format == kPixFmtYUYV422 || f.format == kPixFmtUYVY422;
	return packed ? f.width & ~1 : f.width;
}

} // namespace

// What one source size needs besides the frame: the picture's place, the route, and the
// planes between the slot and the destination, all in one block allocated when the
// conversion is built, never per frame.
struct FrameConversion {
	Route route;
	PictureArea area;
	// Planar: U and V as I420 has them, split out of NV12's interleaved chroma or
	// halved from I444's.
	Plane chroma[2];
	// Rgb: the picture scaled to its size, and one strip's Y, U, V and (RGBA, grey) the
	// strip in libyuv's ARGB byte order.
	Plane scaled;
	Plane strip[4];
	uint8_t *memory;
};

namespace
{

void plan_planar(FrameConversion *c, const SourceFrame &f, Block *block)
{
	if (f.format == kPixFmtYUV420P)
		return;
	const int chroma_w = (f.width + 1) / 2, chroma_h = (f.height + 1) / 2;
	block->add(&c->chroma[0], chroma_w, chroma_h);
	block->add(&c->chroma[1], chroma_w, chroma_h);
}

void plan_rgb(FrameConversion *c, const SourceFrame &f, Block *block)
{
	const int w = c->area.width;
	if (f.width != w || f.height != c->area.height)
		block->add(&c->scaled, w * 4, c->area.height);
	block->add(&c->strip[0], w, kStripLines);
	block->add(&c->strip[1], w / 2, kStripLines);
	block->add(&c->strip[2], w / 2, kStripLines);
	if (f.format != kPixFmtBGRA)
		block->add(&c->strip[3], w * 4, kStripLines);
}

Route choose_route(const ScaleContext *scale, const SourceFrame &f, const PictureArea &area)
{
	if (scale->dst_format != kPixFmtYUYV422)
		return Route::Swscale;
	const bool same_size = f.width == area.width && f.height == area.height;
	switch (f.format) {
	case kPixFmtRGBA:
	case kPixFmtBGRA:
		return Route::Rgb;
	case kPixFmtGray8:
		return same_size ? Route::Rgb : Route::Swscale;
	case kPixFmtYUYV422:
		return same_size ? Route::Copy : Route::Swscale;
	case kPixFmtUYVY422:
		return same_size ? Route::Swap : Route::Swscale;
	default:
		return same_size ? Route::Planar : Route::Swscale;
	}
}

bool build(FrameRing *ring, ScaleContext *scale, const SourceFrame &f, uint32_t keep_ratio)
{
	frame_convert_free(scale);
	PictureArea area = fit_picture(scale, f.width, f.height, keep_ratio != 0);
	// YUY2 holds whole pixel pairs: of an odd width, the last pixel stays black.
	if (scale->dst_format == kPixFmtYUYV422)
		area.width &= ~1;
	if (area.width <= 0 || area.height <= 0 || usable_width(f) <= 0)
		return false;
	auto *c = new (std::nothrow) FrameConversion{};
	if (!c)
		return false;
	scale->conversion = c;
	c->area = area;
	c->route = choose_route(scale, f, area);
	Block block;
	switch (c->route) {
	case Route::Planar:
		plan_planar(c, f, &block);
		break;
	case Route::Rgb:
		plan_rgb(c, f, &block);
		break;
	case Route::Swscale:
		scale->scaler =
			sws_getContext(usable_width(f), f.height, AVPixelFormat(f.format),
				       area.width, area.height, AVPixelFormat(scale->dst_format),
				       SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
		break;
	case Route::Copy:
	case Route::Swap:
		break;
	}
	c->memory = block.allocate();
	if (!c->memory || (c->route == Route::Swscale && !scale->scaler)) {
		frame_convert_free(scale);
		return false;
	}
	scale->dst_offset = int32_t(int64_t(area.top) * scale->dst_stride + area.left);
	ring->last_width = uint32_t(f.width);
	ring->last_height = uint32_t(f.height);
	scale->keep_ratio_used = keep_ratio;
	return true;
}

void convert_planar(const FrameConversion &c, const SourceFrame &f, uint8_t *picture, int stride)
{
	const int w = f.width, h = f.height, chroma_w = (w + 1) / 2, chroma_h = (h + 1) / 2;
	const uint8_t *u = f.planes[1], *v = f.planes[2];
	int u_stride = f.strides[1], v_stride = f.strides[2];
	const Plane *ch = c.chroma;
	if (f.format == kPixFmtNV12)
		libyuv::SplitUVPlane(f.planes[1], f.strides[1], ch[0].data, ch[0].stride,
				     ch[1].data, ch[1].stride, chroma_w, chroma_h);
	if (f.format == kPixFmtYUV444P) {
		// Two by two pixels averaged, as I420 would have them.
		libyuv::ScalePlane(u, u_stride, w, h, ch[0].data, ch[0].stride, chroma_w, chroma_h,
				   libyuv::kFilterBox);
		libyuv::ScalePlane(v, v_stride, w, h, ch[1].data, ch[1].stride, chroma_w, chroma_h,
				   libyuv::kFilterBox);
	}
	if (f.format != kPixFmtYUV420P) {
		u = ch[0].data;
		v = ch[1].data;
		u_stride = ch[0].stride;
		v_stride = ch[1].stride;
	}
	libyuv::I420ToYUY2(f.planes[0], f.strides[0], u, u_stride, v, v_stride, picture, stride, w,
			   h);
}

void convert_rgb(const FrameConversion &c, const SourceFrame &f, uint8_t *picture, int stride)
{
	const uint8_t *rgb = f.planes[0];
	int rgb_stride = f.strides[0];
	const int w = c.area.width, h = c.area.height;
	if (c.scaled.data) {
		// The filters work on each byte alike, so RGBA scales as it is.
		libyuv::ARGBScale(rgb, rgb_stride, f.width, f.height, c.scaled.data,
				  c.scaled.stride, w, h, libyuv::kFilterBox);
		rgb = c.scaled.data;
		rgb_stride = c.scaled.stride;
	}
	// Not ARGBToYUY2: on a frame whose lines follow each other without padding it
	// takes the whole frame as one line and allocates a frame-sized buffer for it on
	// every call, which Windows' heap hands out as fresh pages each time.
	const Plane *s = c.strip;
	for (int y = 0; y < h; y += kStripLines) {
		const int lines = h - y < kStripLines ? h - y : kStripLines;
		const uint8_t *rows = rgb + int64_t(y) * rgb_stride;
		int rows_stride = rgb_stride;
		// libyuv's ARGB is BGRA's byte order, its ABGR is RGBA's. Grey is full
		// range, as libswscale has always read it: it becomes an RGB grey first.
		if (f.format == kPixFmtRGBA)
			libyuv::ABGRToARGB(rows, rows_stride, s[3].data, s[3].stride, w, lines);
		else if (f.format == kPixFmtGray8)
			libyuv::J400ToARGB(rows, rows_stride, s[3].data, s[3].stride, w, lines);
		if (f.format != kPixFmtBGRA) {
			rows = s[3].data;
			rows_stride = s[3].stride;
		}
		libyuv::ARGBToI422(rows, rows_stride, s[0].data, s[0].stride, s[1].data,
				   s[1].stride, s[2].data, s[2].stride, w, lines);
		libyuv::I422ToYUY2(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data,
				   s[2].stride, picture + int64_t(y) * stride, stride, w, lines);
	}
}

} // namespace

bool frame_convert(FrameRing *ring, ScaleContext *scale, const SourceFrame &frame,
		   uint32_t keep_ratio, uint8_t *destination)
{
	if (!scale->conversion || uint32_t(frame.width) != ring->last_width ||
	    uint32_t(frame.height) != ring->last_height || keep_ratio != scale->keep_ratio_used) {
		if (!build(ring, scale, frame, keep_ratio))
			return false;
	}
	const FrameConversion &c = *scale->conversion;
	paint_bars(scale, c.area, destination);
	uint8_t *picture = destination + scale->dst_offset;
	const int stride = scale->dst_stride;
	switch (c.route) {
	case Route::Swscale: {
		uint8_t *targets[4] = {picture};
		const int target_strides[4] = {stride};
		sws_scale(scale->scaler, frame.planes, frame.strides, 0, frame.height, targets,
			  target_strides);
		break;
	}
	case Route::Copy:
		libyuv::CopyPlane(frame.planes[0], frame.strides[0], picture, stride,
				  c.area.width * 2, c.area.height);
		break;
	case Route::Swap:
		// Each byte pair of UYVY (U Y, V Y) swapped is YUY2 (Y U, Y V).
		libyuv::SwapUVPlane(frame.planes[0], frame.strides[0], picture, stride,
				    c.area.width, c.area.height);
		break;
	case Route::Planar:
		convert_planar(c, frame, picture, stride);
		break;
	case Route::Rgb:
		convert_rgb(c, frame, picture, stride);
		break;
	}
	return true;
}

void frame_convert_free(ScaleContext *scale)
{
	sws_freeContext(scale->scaler);
	scale->scaler = nullptr;
	if (scale->conversion) {
		free(scale->conversion->memory);
		delete scale->conversion;
		scale->conversion = nullptr;
	}
}
