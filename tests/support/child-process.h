// Other programs the tests start: the ring peer, and under Wine regsvr32, the other
// architecture's client and the installers.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/types.h>
#endif

// A program that runs beside the test until it ends or the test kills it.
class ChildProcess
{
public:
	// Starts `program` with `arguments`.
	ChildProcess(const std::string &program, const std::vector<std::string> &arguments);
#ifdef _WIN32
	// Starts a command line as Windows takes it (command_line below makes one). What it
	// writes to stdout and stderr goes to the file `output_file` when one is given (a
	// program that talks on stderr, as FFmpeg does, can then run long and the test reads
	// the file while it runs).
	explicit ChildProcess(const std::wstring &command_line,
			      const std::wstring &output_file = L"");
#endif
	// Kills it if it still runs.
	~ChildProcess();
	ChildProcess(const ChildProcess &) = delete;
	ChildProcess &operator=(const ChildProcess &) = delete;

	bool Started() const;
	// Ends it at once, as a crash would.
	void Kill();
	// Whether it has ended, without waiting for it.
	bool Finished();
	// Waits up to `seconds` for it to end by itself; its exit code, or -1.
	int Wait(double seconds);

private:
#ifdef _WIN32
	HANDLE process = nullptr;
#else
	// Collects the exit status if it has ended, waiting for that when `block`.
	bool Reap(bool block);

	pid_t pid = -1;
	bool reaped = false;
	int exit_code = -1; // 128 + the signal's number when a signal ended it
#endif
};

// Whether `program` is there: a program of a build tree beside this one may not be.
bool program_exists(const std::string &program);

#ifdef _WIN32
// The command line that runs `program` (a path, quoted here) with `arguments`.
std::wstring command_line(const std::string &program, const std::string &arguments);

// Runs `command_line` and waits up to `seconds` for it to end; its exit code, or -1 when
// it did not start or end (it is then killed). `output`, when given, receives what it
// wrote to stdout.
int run_process(const std::wstring &command_line, double seconds, std::string *output = nullptr);
#endif
