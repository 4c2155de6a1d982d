#include "ready-ring.h"

#include "ring-reader.h"
#include "wait-until.h"

bool wait_for_ready_ring(int kind, double seconds)
{
	return wait_until(
		[kind] {
			FrameRing ring{};
			if (!ring_open_reader(&ring, kind))
				return false;
			const bool ready = ring_read_state(&ring) == RingReady;
			ring_close_reader(&ring, nullptr);
			return ready;
		},
		seconds);
}
