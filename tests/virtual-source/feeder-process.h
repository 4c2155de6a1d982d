// The test writer (ring-feeder) running in a process of its own.
#pragma once

#include <windows.h>

#include <string>

class FeederProcess
{
public:
	// Starts `program` (by default this build's ring-feeder) with `arguments`.
	explicit FeederProcess(const std::string &arguments,
			       const std::string &program = FEEDER_PATH);
	FeederProcess(const FeederProcess &) = delete;
	FeederProcess &operator=(const FeederProcess &) = delete;
	// Kills the process if it still runs.
	~FeederProcess();

	bool Started() const { return process != nullptr; }
	// Kills it as a crash would: the ring stays behind in whatever state it had.
	void Kill();
	// Exit code once it ended within `ms`, else STILL_ACTIVE.
	DWORD WaitExit(DWORD ms);

private:
	HANDLE process = nullptr;
};

// Waits until a ring of `kind` exists and the writer has filled it once (the probe and
// a look at the state), up to `seconds`.
bool wait_for_ready_ring(int kind, double seconds);
