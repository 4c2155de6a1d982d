#include "frame-convert.h"

#include "line-blend.h"
#include "line-filter.h"
#include "ring-reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

extern "C" {
#include <libswscale/swscale.h>
}

namespace
{

// Where the scaled picture goes in the destination, keeping the source's aspect ratio
// with black bars when asked to: `left` pixels into each of the lines from `top` on.
struct PictureArea {
	int32_t left, top, width, height;
};

bool planar_destination(int32_t format)
{
	return format == kPixFmtNV12 || format == kPixFmtYUV420P;
}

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
		// On a pixel pair, which YUY2 and 4:2:0 chroma both hold together.
		area.left = (w - area.width) / 2 & ~1;
	} else if (rh > rw) {
		const double scaled = src_h * rw;
		area.height = scaled < h ? int32_t(scaled) : h;
		area.top = (h - area.height) / 2;
	}
	return area;
}

// One plane of the destination and the picture's part of it, in bytes and lines, with
// the plane's black: four bytes that repeat along a line.
struct DestinationPlane {
	uint8_t *data;
	int stride;
	int32_t bytes, lines;
	int32_t left, top, width, height;
	uint8_t black[4];

	uint8_t *picture() const { return data + int64_t(top) * stride + left; }
};

// The planes as the destination format lays them out: YUY2 in one (its black is Y 0,
// U 128, Y 0, V 128, as it has always been painted), NV12's luma and interleaved chroma,
// I420's luma, U and V; 4:2:0 black is Y 16, U and V 128.
int destination_planes(const ScaleContext *scale, const PictureArea &a, uint8_t *destination,
		       DestinationPlane planes[3])
{
	const int32_t w = scale->dst_width, h = scale->dst_height;
	const int stride = scale->dst_stride;
	if (!planar_destination(scale->dst_format)) {
		planes[0] = {destination, stride,   w * 2,           h, a.left * 2, a.top,
			     a.width * 2, a.height, {0, 128, 0, 128}};
		return 1;
	}
	planes[0] = {destination, stride, w, h, a.left, a.top, a.width, a.height, {16, 16, 16, 16}};
	uint8_t *chroma = destination + int64_t(stride) * h;
	if (scale->dst_format == kPixFmtNV12) {
		planes[1] = {chroma,  stride,       w,
			     h / 2,   a.left,       a.top / 2,
			     a.width, a.height / 2, {128, 128, 128, 128}};
		return 2;
	}
	const int half = stride / 2;
	planes[1] = {chroma,      half,         w / 2,
		     h / 2,       a.left / 2,   a.top / 2,
		     a.width / 2, a.height / 2, {128, 128, 128, 128}};
	planes[2] = planes[1];
	planes[2].data = chroma + int64_t(half) * (h / 2);
	return 3;
}

void paint_black(uint8_t *start, int64_t bytes, const uint8_t black[4])
{
	int64_t x = 0;
	for (; x + 4 <= bytes; x += 4)
		memcpy(start + x, black, 4);
	// The last pixel of an odd-width YUY2 line is half a pair.
	for (; x < bytes; x++)
		start[x] = black[x % 4];
}

// Paints everything around the picture black. This runs for every frame, not only when
// the conversion changes: a client's buffers take turns, and each must show black bars.
void paint_bars(const DestinationPlane *planes, int count)
{
	for (int k = 0; k < count; k++) {
		const DestinationPlane &p = planes[k];
		const int64_t right = int64_t(p.left) + p.width;
		for (int32_t y = 0; y < p.lines; y++) {
			uint8_t *line = p.data + int64_t(y) * p.stride;
			if (y < p.top || y >= p.top + p.height) {
				paint_black(line, p.bytes, p.black);
				continue;
			}
			paint_black(line, p.left, p.black);
			paint_black(line + right, p.bytes - right, p.black);
		}
	}
}

// How the frames of one source size become the picture.
enum class Route {
	Swscale, // destination formats other than YUY2, NV12 and I420
	Copy,    // YUY2 to YUY2 at its own size
	Swap,    // UYVY to YUY2 at its own size: YUY2's bytes with each pair swapped
	Planar,  // I420, NV12, I444 to YUY2 at their own size: as I420, each chroma line twice
	Yuv420,  // the YUV formats to NV12 or I420 at their own size: libyuv's plane copies
		 // and conversions
	Rgb,     // RGB and grey at their own size: converted a strip at a time
	Scaled,  // the rest to be scaled: a line at a time, blended, made planar, filtered
};

// Far wider than any host's frames (a slot header may say anything): up to this width,
// every line size the conversion works out fits an int.
constexpr int32_t kMaxSourceWidth = 1 << 16;

// The RGB route converts this many lines at a time through its strip planes, which
// then stay in the cache between the steps.
constexpr int kStripLines = 16;

struct Plane {
	uint8_t *data;
	int stride;
};

// Gives planes their share of one block, zeroed. Lines are rounded up to 64 bytes, which
// suits libyuv's SIMD rows.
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
		uint8_t *memory = static_cast<uint8_t *>(calloc(bytes_ ? bytes_ : 1, 1));
		size_t offset = 0;
		for (int i = 0; memory && i < count_; i++) {
			planes_[i]->data = memory + offset;
			offset += size_t(planes_[i]->stride) * size_t(lines_[i]);
		}
		return memory;
	}

private:
	Plane *planes_[10] = {};
	int lines_[10] = {};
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

// The two lines of a source plane around an output line's centre, both ends of the
// pictures lined up, and the second line's weight in 256ths.
struct LineTap {
	int first, second, weight;
};

LineTap line_tap(int y, int height, int source_height, bool half_height)
{
	// 4:2:0 chroma lines sit between two luma lines each.
	const double luma_centre = (y + 0.5) * source_height / height;
	const int lines = half_height ? (source_height + 1) / 2 : source_height;
	const double centre = std::fmax(0.0, (half_height ? luma_centre / 2 : luma_centre) - 0.5);
	LineTap tap{int(centre), 0, int(lround((centre - int(centre)) * 256))};
	if (tap.weight == 256) {
		tap.first++;
		tap.weight = 0;
	}
	if (tap.first >= lines - 1) {
		tap.first = lines - 1;
		tap.weight = 0;
	}
	tap.second = tap.weight ? tap.first + 1 : tap.first;
	return tap;
}

} // namespace

// What one source size needs besides the frame: the picture's place, the route, and the
// planes between the slot and the destination, all in one block allocated when the
// conversion is built, never per frame.
struct FrameConversion {
	Route route;
	PictureArea area;
	// Planar: U and V as I420 has them, split out of NV12's interleaved chroma or
	// halved from I444's. Yuv420: UYVY's U and V on their way to NV12.
	Plane chroma[2];
	// Rgb: one strip's Y, U, V (YUY2; for NV12 only U and V) and (RGBA, grey) the strip
	// in libyuv's ARGB byte order.
	Plane strip[4];
	// Scaled: each source plane's line blended from the two lines around the output
	// line's centre; RGBA's or grey's line in ARGB order; the line's Y, U and V at the
	// source's width (the blended lines themselves where the source is I420 or I444);
	// and those scaled to the picture's width by the filters, luma's and chroma's.
	Plane blended[3];
	Plane argb;
	Plane line[3];
	Plane scaled_line[3];
	LineFilter filters[2];
	// The line taps of every picture line, worked out at the rebuild (per frame they
	// cost a 32-bit build a quarter of a millisecond): a full plane's, then 4:2:0
	// chroma's for YUY2, or those of the picture's chroma lines for NV12 and I420.
	Plane line_taps;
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

void plan_yuv420(FrameConversion *c, const SourceFrame &f, int32_t dst_format, Block *block)
{
	if (f.format != kPixFmtUYVY422 || dst_format != kPixFmtNV12)
		return;
	block->add(&c->chroma[0], f.width / 2, f.height / 2);
	block->add(&c->chroma[1], f.width / 2, f.height / 2);
}

void plan_rgb(FrameConversion *c, const SourceFrame &f, int32_t dst_format, Block *block)
{
	const int w = c->area.width;
	if (dst_format == kPixFmtYUYV422) {
		block->add(&c->strip[0], w, kStripLines);
		block->add(&c->strip[1], w / 2, kStripLines);
		block->add(&c->strip[2], w / 2, kStripLines);
	} else if (dst_format == kPixFmtNV12) {
		block->add(&c->strip[1], w / 2, kStripLines / 2);
		block->add(&c->strip[2], w / 2, kStripLines / 2);
	}
	if (f.format != kPixFmtBGRA)
		block->add(&c->strip[3], w * 4, kStripLines);
}

// A source plane as the Scaled route blends it: the bytes of a line, and whether the
// plane has a line for every two of the picture (4:2:0 chroma).
struct SourcePlane {
	int bytes;
	bool half_height;
};

int source_planes(const SourceFrame &f, SourcePlane planes[3])
{
	const int w = usable_width(f), cw = (w + 1) / 2;
	switch (f.format) {
	case kPixFmtNV12:
		planes[0] = {w, false};
		planes[1] = {cw * 2, true};
		return 2;
	case kPixFmtYUV420P:
		planes[0] = {w, false};
		planes[1] = planes[2] = {cw, true};
		return 3;
	case kPixFmtYUV444P:
		planes[0] = planes[1] = planes[2] = {w, false};
		return 3;
	case kPixFmtYUYV422:
	case kPixFmtUYVY422:
		planes[0] = {w * 2, false};
		return 1;
	case kPixFmtGray8:
		planes[0] = {w, false};
		return 1;
	default: // RGBA, BGRA
		planes[0] = {w * 4, false};
		return 1;
	}
}

// The conversion of a packed line into planar Y, U and V at its width; libyuv's ARGB is
// BGRA's byte order (RGBA and grey become it first).
using PackedToPlanar = int (*)(const uint8_t *, int, uint8_t *, int, uint8_t *, int, uint8_t *, int,
			       int, int);

PackedToPlanar packed_to_planar(int32_t format)
{
	switch (format) {
	case kPixFmtYUYV422:
		return libyuv::YUY2ToI422;
	case kPixFmtUYVY422:
		return libyuv::UYVYToI422;
	case kPixFmtRGBA:
	case kPixFmtBGRA:
	case kPixFmtGray8:
		return libyuv::ARGBToI422;
	default:
		return nullptr;
	}
}

// The width of the U and V of one source line, as the Scaled route filters them.
int chroma_width(const SourceFrame &f)
{
	return f.format == kPixFmtYUV444P ? f.width : (usable_width(f) + 1) / 2;
}

bool plan_scaled(FrameConversion *c, const SourceFrame &f, Block *block)
{
	SourcePlane planes[3];
	const int count = source_planes(f, planes);
	for (int k = 0; k < count; k++)
		block->add(&c->blended[k], planes[k].bytes + kLineFilterSourcePadding, 1);
	const int w = usable_width(f), cw = chroma_width(f), picture_w = c->area.width;
	if (f.format == kPixFmtRGBA || f.format == kPixFmtGray8)
		block->add(&c->argb, w * 4, 1);
	// I420 and I444 are filtered from their blended lines, NV12's luma too.
	if (count == 1)
		block->add(&c->line[0], w + kLineFilterSourcePadding, 1);
	if (count < 3) {
		block->add(&c->line[1], cw + kLineFilterSourcePadding, 1);
		block->add(&c->line[2], cw + kLineFilterSourcePadding, 1);
	}
	block->add(&c->scaled_line[0], picture_w + kLineFilterOutputPadding, 1);
	block->add(&c->scaled_line[1], picture_w / 2 + kLineFilterOutputPadding, 1);
	block->add(&c->scaled_line[2], picture_w / 2 + kLineFilterOutputPadding, 1);
	block->add(&c->line_taps, int(sizeof(LineTap)) * 2 * c->area.height, 1);
	return c->filters[0].plan(w, picture_w) && c->filters[1].plan(cw, picture_w / 2);
}

LineTap *line_taps(const FrameConversion &c, bool half_height)
{
	return reinterpret_cast<LineTap *>(c.line_taps.data) + (half_height ? c.area.height : 0);
}

bool half_height_chroma(const SourceFrame &f)
{
	return f.format == kPixFmtNV12 || f.format == kPixFmtYUV420P;
}

void work_out_line_taps(FrameConversion *c, const SourceFrame &f, bool planar)
{
	const int h = c->area.height;
	for (int y = 0; y < h; y++)
		line_taps(*c, false)[y] = line_tap(y, h, f.height, false);
	// A 4:2:0 picture's chroma line lies between its two luma lines, in the source's
	// chroma plane or between two of its full lines.
	if (planar)
		for (int y = 0; y < h / 2; y++)
			line_taps(*c, true)[y] =
				line_tap(y, h / 2, f.height, half_height_chroma(f));
	else
		for (int y = 0; y < h; y++)
			line_taps(*c, true)[y] = line_tap(y, h, f.height, true);
}

Route choose_route(const ScaleContext *scale, const SourceFrame &f, const PictureArea &area)
{
	const bool planar = planar_destination(scale->dst_format);
	if (scale->dst_format != kPixFmtYUYV422 && !planar)
		return Route::Swscale;
	if (f.width != area.width || f.height != area.height)
		return Route::Scaled;
	switch (f.format) {
	case kPixFmtRGBA:
	case kPixFmtBGRA:
	case kPixFmtGray8:
		return Route::Rgb;
	case kPixFmtYUYV422:
		return planar ? Route::Yuv420 : Route::Copy;
	case kPixFmtUYVY422:
		return planar ? Route::Yuv420 : Route::Swap;
	default:
		return planar ? Route::Yuv420 : Route::Planar;
	}
}

bool build(FrameRing *ring, ScaleContext *scale, const SourceFrame &f, uint32_t keep_ratio)
{
	frame_convert_free(scale);
	PictureArea area = fit_picture(scale, f.width, f.height, keep_ratio != 0);
	const bool planar = planar_destination(scale->dst_format);
	// YUY2 holds whole pixel pairs: of an odd width, the last pixel stays black.
	if (scale->dst_format == kPixFmtYUYV422 || planar)
		area.width &= ~1;
	// 4:2:0 chroma lines cover two lines: the picture begins and ends on a pair.
	if (planar) {
		area.height &= ~1;
		area.top = (scale->dst_height - area.height) / 2 & ~1;
	}
	if (area.width <= 0 || area.height <= 0 || usable_width(f) <= 0 ||
	    f.width > kMaxSourceWidth)
		return false;
	auto *c = new (std::nothrow) FrameConversion{};
	if (!c)
		return false;
	scale->conversion = c;
	c->area = area;
	c->route = choose_route(scale, f, area);
	Block block;
	bool planned = true;
	switch (c->route) {
	case Route::Planar:
		plan_planar(c, f, &block);
		break;
	case Route::Yuv420:
		plan_yuv420(c, f, scale->dst_format, &block);
		break;
	case Route::Rgb:
		plan_rgb(c, f, scale->dst_format, &block);
		break;
	case Route::Swscale:
		scale->scaler =
			sws_getContext(usable_width(f), f.height, AVPixelFormat(f.format),
				       area.width, area.height, AVPixelFormat(scale->dst_format),
				       SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
		break;
	case Route::Scaled:
		planned = plan_scaled(c, f, &block);
		break;
	case Route::Copy:
	case Route::Swap:
		break;
	}
	c->memory = block.allocate();
	if (!planned || !c->memory || (c->route == Route::Swscale && !scale->scaler)) {
		frame_convert_free(scale);
		return false;
	}
	if (c->route == Route::Scaled)
		work_out_line_taps(c, f, planar);
	const int32_t pixel_bytes = planar ? 1 : 2;
	scale->dst_offset =
		int32_t(int64_t(area.top) * scale->dst_stride + area.left * pixel_bytes);
	ring->last_width = uint32_t(f.width);
	ring->last_height = uint32_t(f.height);
	scale->keep_ratio_used = keep_ratio;
	return true;
}

void convert_planar(const FrameConversion &c, const SourceFrame &f, const DestinationPlane *d)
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
	libyuv::I420ToYUY2(f.planes[0], f.strides[0], u, u_stride, v, v_stride, d[0].picture(),
			   d[0].stride, w, h);
}

// NV12 and I420 at the frame's own size: NV12 to NV12 is a copy of the planes, to I420
// a copy and one chroma split; the others are libyuv's conversions. UYVY becomes NV12
// through I420's chroma planes, since libyuv's own path allocates a buffer on every call.
void convert_yuv420(const FrameConversion &c, const SourceFrame &f, int32_t dst_format,
		    const DestinationPlane *d)
{
	const int w = f.width, h = f.height;
	const uint8_t *const *p = f.planes;
	const int *ps = f.strides;
	uint8_t *y = d[0].picture();
	const int ys = d[0].stride;
	if (dst_format == kPixFmtNV12) {
		uint8_t *uv = d[1].picture();
		const int uvs = d[1].stride;
		const Plane *ch = c.chroma;
		switch (f.format) {
		case kPixFmtNV12:
			libyuv::NV12Copy(p[0], ps[0], p[1], ps[1], y, ys, uv, uvs, w, h);
			break;
		case kPixFmtYUV420P:
			libyuv::I420ToNV12(p[0], ps[0], p[1], ps[1], p[2], ps[2], y, ys, uv, uvs, w,
					   h);
			break;
		case kPixFmtYUV444P:
			libyuv::I444ToNV12(p[0], ps[0], p[1], ps[1], p[2], ps[2], y, ys, uv, uvs, w,
					   h);
			break;
		case kPixFmtYUYV422:
			libyuv::YUY2ToNV12(p[0], ps[0], y, ys, uv, uvs, w, h);
			break;
		case kPixFmtUYVY422:
			libyuv::UYVYToI420(p[0], ps[0], y, ys, ch[0].data, ch[0].stride, ch[1].data,
					   ch[1].stride, w, h);
			libyuv::MergeUVPlane(ch[0].data, ch[0].stride, ch[1].data, ch[1].stride, uv,
					     uvs, w / 2, h / 2);
			break;
		}
		return;
	}
	uint8_t *u = d[1].picture(), *v = d[2].picture();
	const int cs = d[1].stride;
	switch (f.format) {
	case kPixFmtNV12:
		libyuv::NV12ToI420(p[0], ps[0], p[1], ps[1], y, ys, u, cs, v, cs, w, h);
		break;
	case kPixFmtYUV420P:
		libyuv::I420Copy(p[0], ps[0], p[1], ps[1], p[2], ps[2], y, ys, u, cs, v, cs, w, h);
		break;
	case kPixFmtYUV444P:
		libyuv::I444ToI420(p[0], ps[0], p[1], ps[1], p[2], ps[2], y, ys, u, cs, v, cs, w,
				   h);
		break;
	case kPixFmtYUYV422:
		libyuv::YUY2ToI420(p[0], ps[0], y, ys, u, cs, v, cs, w, h);
		break;
	case kPixFmtUYVY422:
		libyuv::UYVYToI420(p[0], ps[0], y, ys, u, cs, v, cs, w, h);
		break;
	}
}

// RGBA and grey lines in libyuv's ARGB byte order (BGRA's; its ABGR is RGBA's), written
// into `out`; other formats' lines as they are. Grey is full range, as libswscale has
// always read it: it becomes an RGB grey. `stride` is the lines' stride, in and out.
const uint8_t *in_argb_order(int32_t format, const uint8_t *lines, int *stride, const Plane &out,
			     int width, int count)
{
	if (format == kPixFmtRGBA)
		libyuv::ABGRToARGB(lines, *stride, out.data, out.stride, width, count);
	else if (format == kPixFmtGray8)
		libyuv::J400ToARGB(lines, *stride, out.data, out.stride, width, count);
	else
		return lines;
	*stride = out.stride;
	return out.data;
}

void convert_rgb(const FrameConversion &c, const SourceFrame &f, int32_t dst_format,
		 const DestinationPlane *d)
{
	const int w = c.area.width, h = c.area.height;
	// Not ARGBToYUY2: on a frame whose lines follow each other without padding it
	// takes the whole frame as one line and allocates a frame-sized buffer for it on
	// every call, which Windows' heap hands out as fresh pages each time. Not
	// ARGBToNV12 either, which allocates its chroma lines on every call.
	const Plane *s = c.strip;
	for (int y = 0; y < h; y += kStripLines) {
		const int lines = h - y < kStripLines ? h - y : kStripLines;
		int rows_stride = f.strides[0];
		const uint8_t *rows =
			in_argb_order(f.format, f.planes[0] + int64_t(y) * rows_stride,
				      &rows_stride, s[3], w, lines);
		if (dst_format == kPixFmtYUYV422) {
			libyuv::ARGBToI422(rows, rows_stride, s[0].data, s[0].stride, s[1].data,
					   s[1].stride, s[2].data, s[2].stride, w, lines);
			libyuv::I422ToYUY2(s[0].data, s[0].stride, s[1].data, s[1].stride,
					   s[2].data, s[2].stride,
					   d[0].picture() + int64_t(y) * d[0].stride, d[0].stride,
					   w, lines);
			continue;
		}
		// The strips start on even lines, and the picture's height is even.
		uint8_t *luma = d[0].picture() + int64_t(y) * d[0].stride;
		const int64_t chroma_line = y / 2;
		if (dst_format == kPixFmtNV12) {
			libyuv::ARGBToI420(rows, rows_stride, luma, d[0].stride, s[1].data,
					   s[1].stride, s[2].data, s[2].stride, w, lines);
			libyuv::MergeUVPlane(s[1].data, s[1].stride, s[2].data, s[2].stride,
					     d[1].picture() + chroma_line * d[1].stride,
					     d[1].stride, w / 2, lines / 2);
			continue;
		}
		libyuv::ARGBToI420(rows, rows_stride, luma, d[0].stride,
				   d[1].picture() + chroma_line * d[1].stride, d[1].stride,
				   d[2].picture() + chroma_line * d[2].stride, d[2].stride, w,
				   lines);
	}
}

// One line of source plane `k` blended from the two lines of `tap` into `output`.
void blend_plane(const SourceFrame &f, const SourcePlane &plane, int k, const LineTap &tap,
		 uint8_t *output)
{
	const uint8_t *start = f.planes[k];
	const int64_t line_stride = f.strides[k];
	const int lines = plane.half_height ? (f.height + 1) / 2 : f.height;
	blend_lines(start + tap.first * line_stride, start + tap.second * line_stride, plane.bytes,
		    tap.weight, start + lines * line_stride, output);
}

// The scaled picture's lines are built in these steps, whatever the destination.
struct ScaledLines {
	const FrameConversion &c;
	const SourceFrame &f;
	SourcePlane planes[3];
	int count;
	PackedToPlanar to_planar;
	// Where a line's Y, U and V are once made planar.
	const uint8_t *yuv[3];

	ScaledLines(const FrameConversion &conversion, const SourceFrame &frame)
	    : c(conversion), f(frame), count(source_planes(frame, planes)),
	      to_planar(packed_to_planar(frame.format)), yuv{c.line[0].data, c.line[1].data,
							     c.line[2].data}
	{
		if (count > 1)
			yuv[0] = c.blended[0].data;
		if (count == 3) {
			yuv[1] = c.blended[1].data;
			yuv[2] = c.blended[2].data;
		}
	}

	// Blends planes `first` to `last` at their taps; a packed line is made planar.
	void blend(int first, int last, const LineTap *taps) const
	{
		for (int k = first; k <= last && k < count; k++)
			blend_plane(f, planes[k], k, taps[planes[k].half_height],
				    c.blended[k].data);
		const Plane *b = c.blended, *l = c.line;
		if (f.format == kPixFmtNV12 && last > 0)
			libyuv::SplitUVPlane(b[1].data, b[1].stride, l[1].data, l[1].stride,
					     l[2].data, l[2].stride, chroma_width(f), 1);
		if (to_planar) {
			int packed_stride = b[0].stride;
			const uint8_t *packed = in_argb_order(f.format, b[0].data, &packed_stride,
							      c.argb, usable_width(f), 1);
			to_planar(packed, packed_stride, l[0].data, l[0].stride, l[1].data,
				  l[1].stride, l[2].data, l[2].stride, usable_width(f), 1);
		}
	}

	void filter_luma() const { c.filters[0].run(yuv[0], c.scaled_line[0].data); }
	void filter_chroma() const
	{
		c.filters[1].run(yuv[1], c.scaled_line[1].data);
		c.filters[1].run(yuv[2], c.scaled_line[2].data);
	}
};

// The scaled picture, a line at a time: each source plane's two lines around the line's
// centre blended, the blend made into planar Y, U and V at the source's width, those
// filtered to the picture's width and interleaved into the YUY2 line. Every step runs
// on a line in the cache, and each source byte is read from memory once.
void convert_scaled(const FrameConversion &c, const SourceFrame &f, const DestinationPlane *d)
{
	const ScaledLines lines(c, f);
	const Plane *s = c.scaled_line;
	for (int y = 0; y < c.area.height; y++) {
		const LineTap taps[2] = {line_taps(c, false)[y], line_taps(c, true)[y]};
		lines.blend(0, 2, taps);
		lines.filter_luma();
		lines.filter_chroma();
		libyuv::I422ToYUY2(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data,
				   s[2].stride, d[0].picture() + int64_t(y) * d[0].stride,
				   d[0].stride, c.area.width, 1);
	}
}

// The same for NV12 and I420: every line's luma, and every other line the chroma line
// between it and the next, blended from the source's lines around that chroma line (a
// packed source's whole line blended again there). The filters write past the width, so
// the lines reach the picture through a copy.
void convert_scaled_420(const FrameConversion &c, const SourceFrame &f, int32_t dst_format,
			const DestinationPlane *d)
{
	const ScaledLines lines(c, f);
	const Plane *s = c.scaled_line;
	const int picture_w = c.area.width;
	for (int y = 0; y < c.area.height; y++) {
		const LineTap luma[2] = {line_taps(c, false)[y], line_taps(c, false)[y]};
		lines.blend(0, 0, luma);
		lines.filter_luma();
		memcpy(d[0].picture() + int64_t(y) * d[0].stride, s[0].data, size_t(picture_w));
		if (y % 2)
			continue;
		const int64_t chroma_line = y / 2;
		const LineTap tap = line_taps(c, true)[chroma_line];
		const LineTap chroma[2] = {tap, tap};
		lines.blend(lines.count == 1 ? 0 : 1, 2, chroma);
		lines.filter_chroma();
		if (dst_format == kPixFmtNV12) {
			libyuv::MergeUVPlane(s[1].data, s[1].stride, s[2].data, s[2].stride,
					     d[1].picture() + chroma_line * d[1].stride,
					     d[1].stride, picture_w / 2, 1);
			continue;
		}
		for (int k = 1; k < 3; k++)
			memcpy(d[k].picture() + chroma_line * d[k].stride, s[k].data,
			       size_t(picture_w / 2));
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
	DestinationPlane d[3];
	paint_bars(d, destination_planes(scale, c.area, destination, d));
	uint8_t *picture = d[0].picture();
	const int stride = d[0].stride;
	const int32_t dst_format = scale->dst_format;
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
		convert_planar(c, frame, d);
		break;
	case Route::Yuv420:
		convert_yuv420(c, frame, dst_format, d);
		break;
	case Route::Rgb:
		convert_rgb(c, frame, dst_format, d);
		break;
	case Route::Scaled:
		if (planar_destination(dst_format))
			convert_scaled_420(c, frame, dst_format, d);
		else
			convert_scaled(c, frame, d);
		break;
	}
	return true;
}

bool frame_destination_fits(const ScaleContext &scale)
{
	const int32_t w = scale.dst_width, h = scale.dst_height;
	if (w <= 0 || h <= 0)
		return false;
	if (planar_destination(scale.dst_format))
		return w % 2 == 0 && h % 2 == 0 && scale.dst_stride >= w &&
		       scale.dst_stride % 2 == 0;
	return scale.dst_stride >= w * 2;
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
