/*
 * Pins down the memory layout that separately built readers and writers have to share: mapping
 * names, bytes per frame, header fields and slot sizes. The first two tests call pure functions;
 * the others create a ring and read its header directly. The expected numbers are written out
 * rather than computed with the code under test, so a change of layout fails here.
 */
#include "ring-reader.h"
#include "ring-writer.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(RingLayout, MappingNames)
{
	const struct {
		int32_t kind;
		const char *name;
	} cases[] = {
		{KindVideo1, "TevraVirtualVideo"},
		{KindVideo2, "TevraVirtualVideo2"},
		{KindVideo3, "TevraVirtualVideo3"},
		{KindVideo4, "TevraVirtualVideo4"},
		{KindAudio, "TevraVirtualAudio"},
		{4, nullptr},
		{-1, nullptr},
		{6, nullptr},
	};
	// Kinds outside the known set, below, between or above, give a null name, so callers must be
	// ready for one.
	for (const auto &c : cases) {
		const char *name = ring_mapping_name(c.kind);
		if (c.name)
			EXPECT_STREQ(name, c.name) << c.kind;
		else
			EXPECT_EQ(name, nullptr) << c.kind;
	}
}

// 1280x720 is 921600 pixels, taken 1, 1.5, 2, 3 or 4 times according to the format; no format and
// an unknown one give 0. The last size, 46341 squared, is already just past the signed 32-bit
// limit before it is multiplied by 4.
TEST(RingLayout, FrameBytes)
{
	const struct {
		int32_t format;
		int64_t bytes;
	} cases[] = {
		{kPixFmtYUV420P, 1382400}, {kPixFmtNV12, 1382400},
		{kPixFmtYUYV422, 1843200}, {kPixFmtUYVY422, 1843200},
		{kPixFmtYUV444P, 2764800}, {kPixFmtGray8, 921600},
		{kPixFmtRGBA, 3686400},    {kPixFmtBGRA, 3686400},
		{kPixFmtNone, 0},          {3, 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(ring_frame_bytes(c.format, 1280, 720), c.bytes) << c.format;
	// An odd size has a chroma line and column of its own for its last line and pixel.
	EXPECT_EQ(ring_frame_bytes(kPixFmtNV12, 1280, 719), 1280 * 719 + 1280 * 360);
	// Halves round up: each chroma plane of 641x481 is 321x241.
	EXPECT_EQ(ring_frame_bytes(kPixFmtYUV420P, 641, 481), 641 * 481 + 2 * 321 * 241);
	// Sizes beyond 32 bits are reported as they are, so the writer can refuse them.
	EXPECT_EQ(ring_frame_bytes(kPixFmtBGRA, 46341, 46341), int64_t(46341) * 46341 * 4);
}

class FreshRing : public ::testing::Test
{
protected:
	// Frees the name for the next test, even when an assertion has ended this one early.
	void TearDown() override { ring_close_writer(&ring); }
	FrameRing ring{};
};

TEST_F(FreshRing, VideoHeaderAndSizes)
{
	ASSERT_TRUE(ring_create_writer(&ring, KindVideo1, kPixFmtNV12, 1280, 720, 33333333, 15));
	const RingHeader &h = *ring.header;
	EXPECT_EQ(h.state, RingStarting);
	EXPECT_EQ(h.format, kPixFmtNV12);
	EXPECT_EQ(h.slot_count, 15);
	EXPECT_EQ(h.write_index, 0);
	EXPECT_EQ(h.header_size, 64);
	// 1382400 bytes of picture after a 32-byte slot header.
	EXPECT_EQ(h.slot_size, 1382432);
	EXPECT_EQ(h.slot_header_size, 32);
	EXPECT_EQ(h.delay_frames, 5);
	EXPECT_EQ(h.frame_width, 1280u);
	EXPECT_EQ(h.frame_height, 720u);
	EXPECT_EQ(h.keep_ratio, 0u);
	EXPECT_EQ(h.reserved, 0u);
	EXPECT_EQ(h.last_video_timestamp, 0u);
	EXPECT_EQ(h.frame_interval_ns, 33333333u);
	EXPECT_EQ(ring.index, 0);
	EXPECT_EQ(ring.kind, KindVideo1);
	// 64 + 15 * 1382432. The mapped size may be larger, since views are measured in whole pages.
	EXPECT_GE(ring.mapped_size, 20736544u);

	// Every slot starts zeroed.
	const uint8_t *slots = reinterpret_cast<const uint8_t *>(ring.header) + 64;
	size_t nonzero = 0;
	// A step just over 4096 samples nearly every page, at an offset that shifts by 3 bytes each
	// time, without reading all 20 MB.
	for (size_t i = 0; i < size_t(15) * 1382432; i += 4099)
		nonzero += slots[i] != 0;
	EXPECT_EQ(nonzero, 0u);
}

TEST_F(FreshRing, AudioSizes)
{
	// The format has no say in an audio ring: the slot is 4096 * 1 + 32 bytes, not the 6144 + 32
	// that NV12 would take.
	ASSERT_TRUE(ring_create_writer(&ring, KindAudio, kPixFmtNV12, 4096, 1, 33333333, 22));
	EXPECT_EQ(ring.header->slot_size, 4128);
	EXPECT_EQ(ring.header->frame_width, 4096u);
	EXPECT_EQ(ring.header->frame_height, 1u);
	// A reader sees the mapping's real size: the header plus every slot.
	FrameRing reader{};
	reader.index = -1;
	ASSERT_TRUE(ring_open_reader(&reader, KindAudio));
	// 64 + 22 * 4128.
	EXPECT_GE(reader.mapped_size, 90880u);
	ring_close_reader(&reader, nullptr);
}
