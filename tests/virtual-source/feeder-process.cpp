/*
 * Starts the ring-feeder program as a child process, ends it on request or on destruction, and
 * waits for the ring it writes to become ready.
 */
#include "feeder-process.h"

#include <vector>

#include "device-clock.h"
#include "ring-reader.h"

FeederProcess::FeederProcess(const std::string &arguments, const std::string &program)
{
	// The program path is quoted because it may contain spaces. CreateProcessA takes the line as a
	// writable buffer, hence the vector with its own terminator.
	std::string command = "\"" + program + "\" " + arguments;
	std::vector<char> line(command.begin(), command.end());
	line.push_back('\0');
	STARTUPINFOA startup = {};
	startup.cb = sizeof(startup);
	PROCESS_INFORMATION info = {};
	if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
			    nullptr, &startup, &info))
		return;
	// Closing the thread handle does not affect the running process; only the process handle is
	// kept.
	CloseHandle(info.hThread);
	process = info.hProcess;
}

FeederProcess::~FeederProcess()
{
	if (!process)
		return;
	Kill();
	CloseHandle(process);
}

void FeederProcess::Kill()
{
	if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
		TerminateProcess(process, 9);
		// TerminateProcess returns before the process is gone, so this waits up to 10 s for its
		// end. WaitExit then reports code 9.
		WaitForSingleObject(process, 10000);
	}
}

DWORD FeederProcess::WaitExit(DWORD ms)
{
	DWORD code = STILL_ACTIVE;
	if (WaitForSingleObject(process, ms) == WAIT_OBJECT_0)
		GetExitCodeProcess(process, &code);
	return code;
}

bool wait_for_ready_ring(int kind, double seconds)
{
	// The clock counts 1e7 ticks a second, so 2 seconds are 20000000 ticks.
	const uint64_t give_up = clock_elapsed(0) + uint64_t(seconds * 1e7);
	// Probes at least once, even with a limit of zero. The ring is opened anew each round, so one
	// created later is still found.
	do {
		FrameRing ring{};
		ring.index = -1;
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
