/*
 * Builds recognisable audio blocks, feeds them to a ring at once or at the pace of the device
 * clock, and identifies a piece of a block by rebuilding the block and comparing.
 */
#include "audio-blocks.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "device-clock.h"
#include "ring-writer.h"

std::vector<uint8_t> audio_block(int k)
{
	std::vector<uint8_t> block(kAudioPayloadBytes);
	for (int i = 0; i < 1024; i++) {
		const auto left = int16_t(k), right = int16_t(i);
		memcpy(&block[size_t(i) * 4], &left, 2);
		memcpy(&block[size_t(i) * 4 + 2], &right, 2);
	}
	return block;
}

uint64_t block_timestamp(int k)
{
	return kFirstBlockTimestamp + uint64_t(k) * kBlockNs;
}

int block_number(const uint8_t *data, size_t size, size_t offset)
{
	// Only whole 4-byte frames inside one block pass, so the first two bytes are a left sample,
	// which holds the block number.
	if (size == 0 || size % 4 != 0 || offset % 4 != 0 || offset + size > kAudioPayloadBytes)
		return -1;
	int16_t k;
	memcpy(&k, data, 2);
	const std::vector<uint8_t> block = audio_block(k);
	return memcmp(data, block.data() + offset, size) == 0 ? k : -1;
}

bool create_audio_ring(FrameRing *ring)
{
	if (!ring_create_writer(ring, KindAudio, kPixFmtNV12, kAudioPayloadBytes, 1,
				kVideoIntervalNs, kAudioSlots))
		return false;
	return ring_set_delay(ring, kAudioDelay);
}

void push_blocks(FrameRing *ring, int first, int last, int aligned, uint64_t shift)
{
	// Puts the newest video frame three intervals, 99,999,999 ns, after block `aligned`, which
	// makes that block the newest one old enough for the delay.
	const uint64_t newest_video = block_timestamp(aligned) + kVideoIntervalNs * kAudioDelay;
	for (int k = first; k <= last; k++) {
		const std::vector<uint8_t> block = audio_block(k);
		ring_push_audio(ring, uint32_t(block.size()), block.data(),
				block_timestamp(k) + shift, newest_video);
	}
}

void stream_blocks(FrameRing *ring, int first, int last, int jump, uint64_t shift, int skew_ppm)
{
	const uint64_t start = clock_elapsed(0);
	const double clock_rate = 1 + skew_ppm * 1e-6;
	for (int k = first; k <= last; k++) {
		const uint64_t at = uint64_t(k - first) * kBlockNs;
		// The factor 100 turns clock units into nanoseconds. A fast writer waits less: at 1000
		// ppm, a block due at 1,000,000,000 ns goes out after about 999,000,999.
		while (double(clock_elapsed(start) * 100) < double(at) / clock_rate)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		const uint64_t ahead = k >= jump ? shift : 0;
		// Rounds down to a frame start: 70,000,000 ns becomes 66,666,666.
		const uint64_t newest_video =
			start * 100 + at / kVideoIntervalNs * kVideoIntervalNs;
		const std::vector<uint8_t> block = audio_block(k);
		ring_push_audio(ring, uint32_t(block.size()), block.data(),
				start * 100 + at + ahead, newest_video + ahead);
	}
}
