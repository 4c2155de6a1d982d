#include "ring-reader.h"
#include "ring-test-support.h"
#include "ring-writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Creation is refused while a reader in another process holds the name, and allowed
// again once it has let go.
void expect_holder_blocks_creation(const std::string &peer)
{
	FrameRing writer{};
	ASSERT_TRUE(ring_create_writer(&writer, KindVideo2, kPixFmtBGRA, 64, 64, 1000, 3));
	const intptr_t holder = start_peer(peer, {"hold", "1", "3"});
	ASSERT_NE(holder, 0);
	// The holder says it has the ring open by creating the fourth camera's ring.
	ASSERT_TRUE(wait_until([] { return ring_exists(KindVideo4); }, 60));
	ring_close_writer(&writer);
	EXPECT_TRUE(ring_exists(KindVideo2));
	EXPECT_FALSE(ring_create_writer(&writer, KindVideo2, kPixFmtBGRA, 64, 64, 1000, 3));
	EXPECT_EQ(wait_peer(holder), 0);
	EXPECT_TRUE(ring_create_writer(&writer, KindVideo2, kPixFmtBGRA, 64, 64, 1000, 3));
	ring_close_writer(&writer);
}

// A writer in one process and a reader in another, both ways round. Each side goes on
// until the other has done its part: how fast a process starts is up to the machine.
void expect_reader_follows_writer(const std::string &peer)
{
	const intptr_t reader = start_peer(peer, {"read", "0", "20"});
	ASSERT_NE(reader, 0);
	FrameRing writer{};
	ASSERT_TRUE(ring_create_writer(&writer, KindVideo1, kPixFmtNV12, 320, 240, 33333333, 8));
	ring_set_delay(&writer, 2);
	std::vector<uint8_t> y(320 * 240), uv(320 * 120, 128);
	const uint8_t *planes[2] = {y.data(), uv.data()};
	const uint32_t lines[2] = {320, 320};
	for (uint64_t i = 0; i < 4000 && !peer_finished(reader); i++) {
		std::fill(y.begin(), y.end(), frame_level(i));
		ring_push_video(&writer, lines, 320, 240, planes, i * 33333333);
		std::this_thread::sleep_for(std::chrono::milliseconds(15));
	}
	ring_close_writer(&writer);
	EXPECT_EQ(wait_peer(reader), 0);

	const intptr_t writer_peer = start_peer(peer, {"write", "0", "400"});
	ASSERT_NE(writer_peer, 0);
	FrameRing ring{};
	ring.index = -1;
	ScaleContext scale{nullptr, kPixFmtYUYV422, 160, 120, 0, 0, 320};
	std::vector<uint8_t> picture(160 * 120 * 2);
	int got = 0;
	uint64_t last = 0;
	EXPECT_TRUE(wait_until(
		[&] {
			uint64_t ts;
			if (!ring.header && !ring_open_reader(&ring, KindVideo1))
				return false;
			if (got == 0) {
				// A writer in another process keeps a second writer out.
				FrameRing second{};
				EXPECT_FALSE(ring_create_writer(&second, KindVideo1, kPixFmtNV12,
								 320, 240, 33333333, 8));
			}
			if (ring_read_state(&ring) == RingReady &&
			    ring_pull_video(&ring, &scale, picture.data(), &ts)) {
				EXPECT_TRUE(shows_frame(picture, ts)) << ts;
				EXPECT_TRUE(got == 0 || ts > last);
				last = ts;
				got++;
			}
			return got >= 20;
		},
		60));
	ring_close_reader(&ring, &scale);
	EXPECT_EQ(wait_peer(writer_peer), 0);
}

} // namespace

TEST(RingProcesses, HolderBlocksCreation)
{
	expect_holder_blocks_creation(PEER_PATH);
}

TEST(RingProcesses, ReaderFollowsWriter)
{
	expect_reader_follows_writer(PEER_PATH);
}

// Under Wine: the peer of the other word size, so a 64-bit writer meets a 32-bit reader
// and the reverse through one layout.
TEST(RingProcesses, OtherWordSize)
{
	const std::string other = OTHER_PEER_PATH;
	if (other.empty())
		GTEST_SKIP() << "only one word size is built here";
	FILE *f = fopen(other.c_str(), "rb");
	if (!f)
		GTEST_SKIP() << other << " is not built";
	fclose(f);
	expect_holder_blocks_creation(other);
	expect_reader_follows_writer(other);
}
