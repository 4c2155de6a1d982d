// Helpers shared by the ring tests: frames with known contents, a peer process, and
// polling with generous limits instead of fixed sleeps.
#pragma once

#include "ring-layout.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A frame in one of the ring's formats; plane k's rows are `line_sizes[k]` bytes apart
// and byte (x, y) of plane k holds pattern(k, x, y, seed).
struct TestFrame {
	std::vector<std::vector<uint8_t>> planes;
	uint32_t line_sizes[3] = {};
	const uint8_t *pointers[3] = {};
	int32_t width = 0;
	int32_t height = 0;
};

uint8_t pattern(int plane, uint32_t x, uint32_t y, uint8_t seed);
TestFrame make_frame(int32_t format, int32_t width, int32_t height, uint8_t seed,
		     uint32_t padding = 0);

// The grey level of frame `i` of a flat-frame stream, and whether a picture pulled with
// timestamp `ts` (frames 33,333,333 ns apart) shows the right frame.
uint8_t frame_level(uint64_t i);
bool shows_frame(const std::vector<uint8_t> &yuy2, uint64_t ts);

// The two sides of a flat-frame stream on camera `kind` (320x240 NV12, delay 2). The
// writer pushes a frame every 15 ms until `done` says so or `max_frames` are out; the
// reader waits for the ring and checks `frames` frames in a row, and returns 0 when
// they all showed the right picture in order (else a code that says what went wrong).
bool write_flat_frames(int32_t kind, uint64_t max_frames, const std::function<bool()> &done);
int read_flat_frames(int32_t kind, int frames);

// Polls `done` every 10 ms for up to `seconds`.
bool wait_until(const std::function<bool()> &done, double seconds = 20);

// Runs `program` with `args` in a new process and returns its exit code, or starts it
// and returns at once (then `wait_peer` collects the exit code).
intptr_t start_peer(const std::string &program, const std::vector<std::string> &args);
int wait_peer(intptr_t peer);
bool peer_finished(intptr_t peer);

// Reads the header of a mapping as any process could, bypassing the reader's checks.
bool ring_exists(int32_t kind);
