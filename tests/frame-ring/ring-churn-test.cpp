// A writer that stops and starts again while readers keep opening and closing its ring,
// as `tevra-ring info` or a capture device does during an output restart: whatever the
// interleaving, the ring the writer holds keeps its name.
#include "ring-reader.h"
#include "ring-test-support.h"
#include "ring-writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{

constexpr int kRestarts = 3000;
constexpr int kReaders = 3;

// wait_until's 10 ms pause would stretch every restart: the churn needs turns as quick as
// the threads can take them, within a generous limit all the same.
bool retry(const std::function<bool()> &done)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::yield();
	}
	return true;
}

// Opens the ring by name and says whether it is the writer's run `run` (the frame
// interval each run writes into its header).
bool names_run(uint64_t run)
{
	FrameRing probe{};
	if (!ring_open_reader(&probe, KindVideo3))
		return false;
	const bool same = probe.header->frame_interval_ns == run;
	ring_close_reader(&probe, nullptr);
	return same;
}

} // namespace

TEST(RingChurn, RestartedWriterKeepsItsName)
{
	std::atomic<bool> done{false};
	std::atomic<int> turns{0};
	std::vector<std::thread> readers;
	for (int i = 0; i < kReaders; i++)
		readers.emplace_back([&] {
			while (!done) {
				FrameRing reader{};
				if (ring_open_reader(&reader, KindVideo3))
					ring_close_reader(&reader, nullptr);
				turns++;
				std::this_thread::yield();
			}
		});

	int lost = 0, started = 0;
	for (uint64_t run = 1; run <= kRestarts; run++) {
		FrameRing writer{};
		// Creation is refused while a reader still holds the previous run's ring.
		if (!retry([&] {
			    return ring_create_writer(&writer, KindVideo3, kPixFmtGray8, 16, 16,
						      run, 2);
		    }))
			break;
		started++;
		// Let the readers come and go at least once over this run before looking.
		const int seen = turns;
		retry([&] { return turns > seen + kReaders; });
		if (!names_run(run))
			lost++;
		ring_close_writer(&writer);
	}
	done = true;
	for (std::thread &reader : readers)
		reader.join();

	EXPECT_EQ(started, kRestarts);
	EXPECT_EQ(lost, 0) << "rings whose name was removed while their writer held them";
	EXPECT_FALSE(ring_exists(KindVideo3));
}
