// A writer thread and a reader thread on one ring: every item the writer has published
// reaches the reader whole and in order. The same program runs under ThreadSanitizer,
// which checks the publication order itself, where x86's strong ordering would let a
// missing release go unnoticed.
#include "ring-reader.h"
#include "ring-test-support.h"
#include "ring-writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{

constexpr int32_t kSlots = 8;
constexpr int kItems = 2000;
constexpr uint64_t kFrameInterval = 33333333;

// The reader works on the writer's own view rather than a mapping of its own:
// ThreadSanitizer tracks memory by address, and only so does it see both sides touch
// the same bytes. It starts at slot 0 of the fresh ring and owns nothing to close.
FrameRing reader_on_view(const FrameRing &writer)
{
	FrameRing reader{};
	reader.kind = writer.kind;
	reader.header = writer.header;
	reader.mapped_size = writer.mapped_size;
	return reader;
}

// Runs push(n) for n = 0 .. kItems - 1 on one thread and pull() on another until the
// reader has taken every item but the last, which becomes readable only with the push
// after it. The writer stays no further ahead of the reader than a reader reads (two
// slots short of a ring; one further behind starts again at its delay), as a capture
// pin's pacing keeps a real reader; the pacing only ever tells the writer about the
// reader, so the reader learns of the writer's bytes through the ring alone. Returns the
// items taken.
int run_pair(const std::function<void(int)> &push, const std::function<bool()> &pull)
{
	std::atomic<int> taken{0};
	std::atomic<bool> gave_up{false};
	std::thread writer([&] {
		for (int n = 0; n < kItems && !gave_up; n++) {
			// Push n refills the slot of item n - kSlots.
			while (taken.load(std::memory_order_acquire) < n - (kSlots - 2) && !gave_up)
				std::this_thread::yield();
			push(n);
		}
	});
	std::thread reader([&] {
		const auto limit = std::chrono::seconds(60);
		auto last_item = std::chrono::steady_clock::now();
		while (taken < kItems - 1) {
			if (pull()) {
				taken.fetch_add(1, std::memory_order_release);
				last_item = std::chrono::steady_clock::now();
			} else if (std::chrono::steady_clock::now() - last_item > limit) {
				gave_up = true;
				break;
			} else {
				std::this_thread::yield();
			}
		}
	});
	writer.join();
	reader.join();
	return taken;
}

} // namespace

TEST(RingThreads, VideoFramesArriveWholeAndInOrder)
{
	const int32_t width = 320, height = 240;
	FrameRing writer{};
	ASSERT_TRUE(ring_create_writer(&writer, KindVideo1, kPixFmtNV12, width, height,
				       kFrameInterval, kSlots));
	FrameRing reader = reader_on_view(writer);
	ScaleContext scale{nullptr, kPixFmtYUYV422, 160, 120, 0, 0, 320};
	std::vector<uint8_t> picture(160 * 120 * 2);
	std::vector<uint8_t> y(width * height), uv(width * height / 2, 128);
	const uint8_t *planes[2] = {y.data(), uv.data()};
	const uint32_t lines[2] = {width, width};
	int wrong = 0;
	uint64_t expected = 0;

	const int taken = run_pair(
		[&](int n) {
			memset(y.data(), frame_level(n), y.size());
			ring_push_video(&writer, lines, width, height, planes,
					uint64_t(n) * kFrameInterval);
		},
		[&] {
			uint64_t ts;
			if (!ring_pull_video(&reader, &scale, picture.data(), &ts))
				return false;
			if (ts != expected || !shows_frame(picture, ts))
				wrong++;
			expected = ts + kFrameInterval;
			return true;
		});
	EXPECT_EQ(taken, kItems - 1);
	EXPECT_EQ(wrong, 0) << "frames out of order or with the wrong picture";
	ring_close_reader(nullptr, &scale); // the scaler is the reader's, the view the writer's
	ring_close_writer(&writer);
}

TEST(RingThreads, AudioBlocksArriveWholeAndInOrder)
{
	FrameRing writer{};
	ASSERT_TRUE(ring_create_writer(&writer, KindAudio, kPixFmtNV12, 4096, 1, kFrameInterval,
				       kSlots));
	FrameRing reader = reader_on_view(writer);
	// Block n: 4 to 4096 bytes, all of them n's byte, stamped n microseconds.
	auto block_bytes = [](int n) { return uint32_t(4 * (1 + n % 1024)); };
	std::vector<uint8_t> block(4096), received(4096);
	int wrong = 0, expected = 0;

	const int taken = run_pair(
		[&](int n) {
			memset(block.data(), uint8_t(n), block.size());
			ring_push_audio(&writer, block_bytes(n), block.data(), uint64_t(n) * 1000,
					uint64_t(n) * 1000);
		},
		[&] {
			uint64_t ts;
			if (!ring_pull_audio(&reader, received.data(), 4096, &ts))
				return false;
			const uint32_t count = reader.last_width;
			bool whole =
				ts == uint64_t(expected) * 1000 && count == block_bytes(expected);
			for (uint32_t i = 0; whole && i < count; i++)
				whole = received[i] == uint8_t(expected);
			if (!whole)
				wrong++;
			expected++;
			return true;
		});
	EXPECT_EQ(taken, kItems - 1);
	EXPECT_EQ(wrong, 0) << "blocks out of order or not whole";
	ring_close_writer(&writer);
}
