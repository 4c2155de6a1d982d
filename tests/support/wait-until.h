// Polling with a generous limit in place of fixed sleeps: the machines are shared, Wine
// starts a process when it starts, and so do the host's threads.
#pragma once

#include <functional>

// Polls `done` every 10 ms for up to `seconds`; true as soon as it holds.
bool wait_until(const std::function<bool()> &done, double seconds = 20);
