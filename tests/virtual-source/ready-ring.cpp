/*
 * Reopens the ring every 20 ms until it reads ready or time runs out, trying at least once.
 */
#include "ready-ring.h"

#include <windows.h>

#include "device-clock.h"
#include "ring-reader.h"

bool wait_for_ready_ring(int kind, double seconds)
{
	// In 100 ns units: 20 s adds 200000000.
	const uint64_t give_up = clock_elapsed(0) + uint64_t(seconds * 1e7);
	do {
		FrameRing ring{};
		if (ring_open_reader(&ring, kind)) {
			const bool ready = ring_read_state(&ring) == RingReady;
			ring_close_reader(&ring, nullptr);
			if (ready)
				return true;
		}
		Sleep(20);
	} while (clock_elapsed(0) < give_up);
	return false;
}
