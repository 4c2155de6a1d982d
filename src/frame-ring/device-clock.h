// The capture devices' clock in 100-ns units, the unit of DirectShow stream times.
#pragma once

#include <cstdint>

// Clock value now minus `start`, wrapping; with start 0, the absolute clock value.
uint64_t clock_elapsed(uint64_t start);

// Sleeps at most once, waking about a millisecond before `deadline` (relative to
// `start`); returns at once when 10 ms or less remain. False when the deadline passed.
bool clock_wait_until(uint64_t deadline, uint64_t start);
