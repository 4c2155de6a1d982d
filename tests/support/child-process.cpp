#include "child-process.h"

#include <cstdio>
#include <fstream>

bool program_exists(const std::string &program)
{
	return std::ifstream(program).good();
}

#ifdef _WIN32

namespace
{

// `errors` null: the child's stderr is ours.
HANDLE start(const std::wstring &command_line, HANDLE output, HANDLE errors = nullptr)
{
	STARTUPINFOW startup = {};
	startup.cb = sizeof(startup);
	if (output) {
		startup.dwFlags = STARTF_USESTDHANDLES;
		startup.hStdOutput = output;
		startup.hStdError = errors ? errors : GetStdHandle(STD_ERROR_HANDLE);
		startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	}
	PROCESS_INFORMATION process = {};
	std::wstring writable = command_line;
	// Wine now and then fails a process start it manages on the next try; a program
	// that cannot start at all still fails every time.
	for (int attempt = 0; attempt < 3; attempt++) {
		if (CreateProcessW(nullptr, &writable[0], nullptr, nullptr, output != nullptr, 0,
				   nullptr, nullptr, &startup, &process)) {
			CloseHandle(process.hThread);
			return process.hProcess;
		}
		fprintf(stderr, "cannot start %ls: error %lu\n", command_line.c_str(),
			GetLastError());
		Sleep(500);
	}
	return nullptr;
}

int wait_for(HANDLE process, double seconds)
{
	DWORD code = DWORD(-1);
	if (WaitForSingleObject(process, DWORD(seconds * 1000)) != WAIT_OBJECT_0)
		return -1;
	GetExitCodeProcess(process, &code);
	return int(code);
}

std::string joined(const std::vector<std::string> &arguments)
{
	std::string line;
	for (const std::string &argument : arguments) {
		if (!line.empty())
			line += ' ';
		line += argument.find(' ') == std::string::npos ? argument : "\"" + argument + "\"";
	}
	return line;
}

} // namespace

std::wstring command_line(const std::string &program, const std::string &arguments)
{
	const std::string line = "\"" + program + "\" " + arguments;
	std::wstring wide(line.size() + 1, L'\0');
	const int n = MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, &wide[0], int(wide.size()));
	wide.resize(n > 0 ? size_t(n - 1) : 0);
	return wide;
}

int run_process(const std::wstring &command_line, double seconds, std::string *output)
{
	SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
	HANDLE read_end = nullptr, write_end = nullptr;
	if (output) {
		if (!CreatePipe(&read_end, &write_end, &inherit, 0))
			return -1;
		SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
	}
	HANDLE process = start(command_line, write_end);
	if (write_end)
		CloseHandle(write_end);
	if (output) {
		// Read until the child closes its end, so that a full pipe cannot stall it.
		char buffer[4096];
		DWORD got = 0;
		while (process && ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) &&
		       got > 0)
			output->append(buffer, got);
		CloseHandle(read_end);
	}
	if (!process)
		return -1;
	const int code = wait_for(process, seconds);
	if (code == -1)
		TerminateProcess(process, 1);
	CloseHandle(process);
	return code;
}

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &arguments)
    : ChildProcess(command_line(program, joined(arguments)))
{
}

ChildProcess::ChildProcess(const std::wstring &command_line, const std::wstring &output_file)
{
	if (output_file.empty()) {
		process = start(command_line, nullptr);
		return;
	}
	SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
	HANDLE file =
		CreateFileW(output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
			    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return;
	process = start(command_line, file, file);
	CloseHandle(file);
}

ChildProcess::~ChildProcess()
{
	if (!process)
		return;
	Kill();
	CloseHandle(process);
}

bool ChildProcess::Started() const
{
	return process != nullptr;
}

void ChildProcess::Kill()
{
	TerminateProcess(process, 1);
	WaitForSingleObject(process, 10000);
}

bool ChildProcess::Finished()
{
	return !process || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

int ChildProcess::Wait(double seconds)
{
	return wait_for(process, seconds);
}

#else

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char **environ;

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &arguments)
{
	std::vector<char *> argv{const_cast<char *>(program.c_str())};
	for (const std::string &argument : arguments)
		argv.push_back(const_cast<char *>(argument.c_str()));
	argv.push_back(nullptr);
	// posix_spawn rather than fork: the test process may run the host's threads.
	if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
		pid = -1;
}

ChildProcess::~ChildProcess()
{
	if (pid > 0 && !reaped)
		Kill();
}

bool ChildProcess::Started() const
{
	return pid > 0;
}

void ChildProcess::Kill()
{
	if (pid <= 0 || reaped)
		return;
	kill(pid, SIGKILL);
	Reap(true);
}

bool ChildProcess::Finished()
{
	return pid <= 0 || Reap(false);
}

int ChildProcess::Wait(double seconds)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (pid > 0 && !Reap(false)) {
		if (std::chrono::steady_clock::now() > end)
			return -1;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return exit_code;
}

bool ChildProcess::Reap(bool block)
{
	if (reaped)
		return true;
	int status = 0;
	if (waitpid(pid, &status, block ? 0 : WNOHANG) != pid)
		return false;
	reaped = true;
	exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	return true;
}

#endif
