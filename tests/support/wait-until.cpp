/*
 * Polls a condition against a steady-clock deadline, testing the condition before the time, so one
 * that already holds succeeds even with a limit of zero.
 */
#include "wait-until.h"

#include <chrono>
#include <thread>

bool wait_until(const std::function<bool()> &done, double seconds)
{
	const auto limit = std::chrono::steady_clock::now() +
			   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
				   std::chrono::duration<double>(seconds));
	while (!done()) {
		if (std::chrono::steady_clock::now() > limit)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}
