/*
 * Starts a program suspended, puts it in a job object and only then lets it run, so that the
 * processes it starts belong to the job too. The wait is on the job's completion port and not on
 * the program's handle, because the program may end well before its children do. The exit code
 * handed back is still the program's own.
 */
#include "process-tree.h"

#include <windows.h>

namespace
{

// The processes started by a program stay in its job; the job's port says when the last
// of them has ended.
struct Job {
	HANDLE job = CreateJobObjectW(nullptr, nullptr);
	HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);

	Job()
	{
		JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
		limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
		SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
					sizeof(limits));
		JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job, port};
		SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation,
					&association, sizeof(association));
	}
	~Job()
	{
		CloseHandle(job); // kills what is left
		CloseHandle(port);
	}
	Job(const Job &) = delete;
	Job &operator=(const Job &) = delete;

	bool WaitUntilEmpty(DWORD milliseconds)
	{
		// One deadline covers all messages: with 5000 ms and a first message after 2000, the next
		// wait gets at most 3000.
		const ULONGLONG deadline = GetTickCount64() + milliseconds;
		for (;;) {
			const ULONGLONG now = GetTickCount64();
			if (now >= deadline)
				return false;
			DWORD message = 0;
			ULONG_PTR key = 0;
			OVERLAPPED *overlapped = nullptr;
			if (!GetQueuedCompletionStatus(port, &message, &key, &overlapped,
						       DWORD(deadline - now)))
				return false;
			// The port also reports other events, such as a process joining or leaving the job;
			// those just send the loop round again.
			if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
				return true;
		}
	}
};

} // namespace

int run_process_tree(const std::wstring &command_line, double seconds)
{
	Job job;
	if (!job.job || !job.port)
		return -1;
	STARTUPINFOW startup = {};
	startup.cb = sizeof(startup);
	PROCESS_INFORMATION process = {};
	// CreateProcessW may write into its command line, so it gets a copy.
	std::wstring writable = command_line;
	// Suspended until it is in the job, so that nothing it starts escapes.
	if (!CreateProcessW(nullptr, &writable[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
			    nullptr, nullptr, &startup, &process))
		return -1;
	int code = -1;
	if (AssignProcessToJobObject(job.job, process.hProcess)) {
		ResumeThread(process.hThread);
		DWORD exit_code = 0;
		if (job.WaitUntilEmpty(DWORD(seconds * 1000)) &&
		    GetExitCodeProcess(process.hProcess, &exit_code))
			code = int(exit_code);
	} else {
		// It is suspended and outside the job, so closing the job would not end it.
		TerminateProcess(process.hProcess, 1);
	}
	CloseHandle(process.hThread);
	CloseHandle(process.hProcess);
	return code;
}
