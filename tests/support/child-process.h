// Other programs the Windows tests start: regsvr32, the other architecture's client,
// ring writers.
#pragma once

#include <windows.h>

#include <string>

// The command line that runs `program` (a path, quoted here) with `arguments`.
std::wstring command_line(const std::string &program, const std::string &arguments);

// Runs `command_line` and waits up to `seconds` for it to end; its exit code, or -1 when
// it did not start or end (it is then killed). `output`, when given, receives what it
// wrote to stdout.
int run_process(const std::wstring &command_line, double seconds, std::string *output = nullptr);

// A program that runs beside the test until the test kills it or it ends.
class ChildProcess
{
public:
	// What it writes to stdout and stderr goes to the file `output_file` when one is
	// given (a program that talks on stderr, as FFmpeg does, can then run long and the
	// test reads the file while it runs).
	explicit ChildProcess(const std::wstring &command_line,
			      const std::wstring &output_file = L"");
	~ChildProcess();
	ChildProcess(const ChildProcess &) = delete;
	ChildProcess &operator=(const ChildProcess &) = delete;

	bool Started() const { return process != nullptr; }
	// Ends it at once, as a crash would.
	void Kill();
	// Waits up to `seconds` for it to end by itself; its exit code, or -1.
	int Wait(double seconds);

private:
	HANDLE process = nullptr;
};
