/*
 * Feeds synthetic pictures through a flip_graph and checks that the output planes are mirror
 * images in the same size and pixel format. A Picture supplies the input planes and line sizes,
 * and expect_mirrored reads the result from flip.out_frame. The working order is init, then
 * process, check and unref per frame, then release. The remaining tests leave that order on
 * purpose: a second init, a release with nothing built, and a build that is refused.
 */
#include "flip-graph.h"

#include "mirror-check.h"
#include "ring-layout.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A picture whose bytes all differ from their mirror images, with rows padded beyond
// the packed width as the host's and FFmpeg's own buffers may be.
struct Picture {
	// The plane pointers below point into these buffers, so a copied Picture would still refer to
	// the bytes of the one it was copied from.
	std::vector<std::vector<uint8_t>> storage;
	uint8_t *planes[kFlipPlanes] = {};
	uint32_t line_sizes[kFlipPlanes] = {};

	Picture(int32_t format, uint32_t width, uint32_t height)
	{
		const int count = ring_plane_count(format);
		storage.resize(size_t(count));
		for (int k = 0; k < count; k++) {
			line_sizes[k] = ring_packed_line_size(format, k, width) + 16;
			// Only the 4:2:0 formats have fewer chroma rows; the count rounds up, so a height of 5
			// gives 3.
			const bool half_rows =
				k > 0 && (format == kPixFmtYUV420P || format == kPixFmtNV12);
			const uint32_t rows = half_rows ? (height + 1) / 2 : height;
			storage[k].resize(size_t(line_sizes[k]) * rows);
			// The value depends on column, row and plane: plane 0 starts 0, 37, 74, its second row
			// starts at 11, and plane 1 starts at 71. The padding is filled as well, so mirroring
			// around the padded row end instead of the picture's edge shows up as a mismatch.
			for (size_t i = 0; i < storage[k].size(); i++)
				storage[k][i] = uint8_t(i % line_sizes[k] * 37 +
							i / line_sizes[k] * 11 + k * 71);
			planes[k] = storage[k].data();
		}
	}
};

// Has to run between process and unref, while out_frame still holds the picture. Each side is read
// with its own line size, because the output's padding need not equal the input's 16 bytes.
void expect_mirrored(const flip_graph &flip, const Picture &picture, int32_t format, uint32_t width,
		     uint32_t height)
{
	const AVFrame *out = flip.out_frame;
	EXPECT_EQ(out->width, int(width));
	EXPECT_EQ(out->height, int(height));
	EXPECT_EQ(out->format, format);
	for (int k = 0; k < ring_plane_count(format); k++)
		EXPECT_TRUE(plane_is_mirror(format, k, width, height,
					    {picture.planes[k], picture.line_sizes[k]},
					    {out->data[k], uint32_t(out->linesize[k])}))
			<< "plane " << k;
}

class FlipGraphFormats : public testing::TestWithParam<int32_t>
{
};

TEST_P(FlipGraphFormats, MirrorsEveryPlaneInTheInputFormat)
{
	const int32_t format = GetParam();
	// Wide enough for the SIMD paths, not a multiple of any alignment.
	const uint32_t width = 86, height = 10;
	flip_graph flip = {};
	ASSERT_TRUE(flip_graph_init(&flip, width, height, format));
	const Picture picture(format, width, height);
	// Several frames go through one graph, each given back before the next, so state left over
	// from an earlier frame would be noticed.
	for (int frame = 0; frame < 3; frame++) {
		ASSERT_TRUE(flip_graph_process(&flip, picture.planes, picture.line_sizes));
		expect_mirrored(flip, picture, format, width, height);
		flip_graph_unref(&flip);
	}
	EXPECT_TRUE(flip_graph_release(&flip));
}

// Every format a ring can carry, the packed 4:2:2 ones included, which the mirror
// filter itself cannot handle and the graph converts around.
INSTANTIATE_TEST_SUITE_P(RingFormats, FlipGraphFormats,
			 testing::Values(kPixFmtYUV420P, kPixFmtYUYV422, kPixFmtYUV444P,
					 kPixFmtGray8, kPixFmtUYVY422, kPixFmtNV12, kPixFmtRGBA,
					 kPixFmtBGRA));

TEST(FlipGraph, InitIsRefusedWhileReadyAndTheRunningGraphKeepsWorking)
{
	flip_graph flip = {};
	ASSERT_TRUE(flip_graph_init(&flip, 64, 8, kPixFmtNV12));
	// Size and format both differ from the running graph's, so if this call changed anything, the
	// 64 x 8 NV12 check below would fail.
	EXPECT_FALSE(flip_graph_init(&flip, 32, 4, kPixFmtBGRA));

	const Picture picture(kPixFmtNV12, 64, 8);
	ASSERT_TRUE(flip_graph_process(&flip, picture.planes, picture.line_sizes));
	expect_mirrored(flip, picture, kPixFmtNV12, 64, 8);
	flip_graph_unref(&flip);
	EXPECT_TRUE(flip_graph_release(&flip));
}

TEST(FlipGraph, AfterReleaseANewGraphIsBuiltForAnotherSize)
{
	flip_graph flip = {};
	// Release reports whether there was a graph to free: false on a zeroed struct, true once after
	// an init, then false again.
	EXPECT_FALSE(flip_graph_release(&flip));
	ASSERT_TRUE(flip_graph_init(&flip, 64, 8, kPixFmtNV12));
	EXPECT_TRUE(flip_graph_release(&flip));
	EXPECT_FALSE(flip_graph_release(&flip));

	ASSERT_TRUE(flip_graph_init(&flip, 40, 6, kPixFmtBGRA));
	const Picture picture(kPixFmtBGRA, 40, 6);
	ASSERT_TRUE(flip_graph_process(&flip, picture.planes, picture.line_sizes));
	expect_mirrored(flip, picture, kPixFmtBGRA, 40, 6);
	flip_graph_unref(&flip);
	EXPECT_TRUE(flip_graph_release(&flip));
}

TEST(FlipGraph, AFormatWithoutPictureLeavesTheGraphNotReady)
{
	flip_graph flip = {};
	EXPECT_FALSE(flip_graph_init(&flip, 64, 8, kPixFmtNone));
	EXPECT_FALSE(flip.ready);
	// The picture itself is valid, so process can only be refusing because no graph was built.
	const Picture picture(kPixFmtBGRA, 64, 8);
	EXPECT_FALSE(flip_graph_process(&flip, picture.planes, picture.line_sizes));
	// Unref must also cope with a graph that never produced a frame.
	flip_graph_unref(&flip);
	EXPECT_FALSE(flip_graph_release(&flip));

	// The failed build left nothing in the way of a good one.
	EXPECT_TRUE(flip_graph_init(&flip, 64, 8, kPixFmtBGRA));
	EXPECT_TRUE(flip_graph_release(&flip));
}

} // namespace
