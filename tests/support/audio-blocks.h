// Audio blocks that can be told apart: frame i of block k carries k in the left channel
// and i in the right one, and the block has the timestamp of a 1024-frame block k in a steady
// stream, so a test can see which block a sample holds and which time it should have.
#pragma once

#include <cstdint>
#include <climits>
#include <vector>

#include "ring-layout.h"

// A block lasts 1024 / 44,100 s; the stream starts one second into the writer's clock
// (a timestamp of 0 would mean "no block yet" to the pin).
constexpr uint64_t kFirstBlockTimestamp = 1000000000;
constexpr uint64_t kBlockNs = 23219954;

// The writer's frame interval (30 fps) and delay: the audio pin starts at the newest
// block at least three intervals older than the newest video frame.
constexpr uint64_t kVideoIntervalNs = 33333333;
constexpr int32_t kAudioDelay = 3;
constexpr int32_t kAudioSlots = 22;

std::vector<uint8_t> audio_block(int k);
uint64_t block_timestamp(int k);

// The block number of `size` bytes that are part of a block, from `offset` bytes into
// it; -1 when the bytes are not such a part.
int block_number(const uint8_t *data, size_t size, size_t offset = 0);

// Creates the audio ring as the virtual output does.
bool create_audio_ring(FrameRing *ring);

// Pushes blocks first to last at once, their timestamps `shift` ns later than
// block_timestamp says, with a newest video frame at block `aligned`: what a host leaves
// in its ring when it hangs.
void push_blocks(FrameRing *ring, int first, int last, int aligned, uint64_t shift = 0);

// Pushes blocks first to last as a running host does: each when its time has come,
// stamped with the device clock, together with the newest frame of a 30 fps picture on
// the same clock. From block `jump` on, the writer's clock is `shift` ns ahead. A
// `skew_ppm` runs the writer's clock that many parts per million fast (negative: slow)
// against the device clock: its blocks come at its clock's pace.
void stream_blocks(FrameRing *ring, int first, int last, int jump = INT32_MAX, uint64_t shift = 0,
		   int skew_ppm = 0);
