// Polling with a generous limit in place of fixed sleeps: the machines are shared and
// the host's threads start when they start.
#pragma once

#include <functional>

// Polls `done` every 10 ms for up to `seconds`; true as soon as it holds.
bool wait_until(const std::function<bool()> &done, double seconds = 20);
