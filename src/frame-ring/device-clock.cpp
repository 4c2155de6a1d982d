#include "device-clock.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>

namespace
{

// The counter frequency never changes while the system runs, so it is read once; two
// threads that race on the first call store the same value.
std::atomic<uint64_t> frequency{0};

uint64_t clock_now()
{
	if (frequency.load(std::memory_order_relaxed) == 0) {
		LARGE_INTEGER f;
		QueryPerformanceFrequency(&f);
		frequency.store(uint64_t(f.QuadPart), std::memory_order_relaxed);
	}
	LARGE_INTEGER counter;
	QueryPerformanceCounter(&counter);
	return uint64_t(double(counter.QuadPart) * 10000000.0 /
			double(frequency.load(std::memory_order_relaxed)));
}

void sleep_ms(uint64_t ms)
{
	Sleep(DWORD(ms));
}

} // namespace
#else
#include <time.h>

namespace
{

uint64_t clock_now()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return uint64_t(now.tv_sec) * 10000000u + uint64_t(now.tv_nsec) / 100u;
}

void sleep_ms(uint64_t ms)
{
	timespec span{time_t(ms / 1000), long(ms % 1000) * 1000000L};
	nanosleep(&span, nullptr);
}

} // namespace
#endif

uint64_t clock_elapsed(uint64_t start)
{
	return clock_now() - start;
}

bool clock_wait_until(uint64_t deadline, uint64_t start)
{
	const uint64_t elapsed = clock_elapsed(start);
	if (elapsed >= deadline)
		return false;
	const uint64_t ms = (deadline - elapsed) / 10000;
	if (ms > 10)
		sleep_ms(ms - 1);
	return true;
}
