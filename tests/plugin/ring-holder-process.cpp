/*
 * Spawns the holder program with pipes on its stdin and stdout, and takes its "ready" line as
 * proof that it holds the ring. Closing its stdin ends it; release() does that, and the destructor
 * calls release().
 */
#include "ring-holder-process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

extern char **environ;

RingHolderProcess::RingHolderProcess(int32_t kind)
{
	// Close-on-exec, so that no other child keeps the holder's stdin open.
	int in[2], out[2];
	if (pipe2(in, O_CLOEXEC) != 0)
		return;
	if (pipe2(out, O_CLOEXEC) != 0) {
		close(in[0]);
		close(in[1]);
		return;
	}
	// posix_spawn rather than fork: the test process runs the host's threads.
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The duplicated descriptors lose close-on-exec, so they survive into the holder.
	posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
	posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
	const std::string argument = std::to_string(kind);
	char *argv[] = {const_cast<char *>(RING_HOLDER_PATH), const_cast<char *>(argument.c_str()),
			nullptr};
	const bool spawned =
		posix_spawn(&pid_, RING_HOLDER_PATH, &actions, nullptr, argv, environ) == 0;
	posix_spawn_file_actions_destroy(&actions);
	close(in[0]);
	// With this copy open, fgets would never see end of file if the holder exits early.
	close(out[1]);
	to_holder_ = in[1];
	if (!spawned) {
		pid_ = -1;
		close(out[0]);
		return;
	}
	char line[16] = {};
	FILE *from_holder = fdopen(out[0], "r");
	holding_ = fgets(line, sizeof(line), from_holder) && strcmp(line, "ready\n") == 0;
	fclose(from_holder);
}

RingHolderProcess::~RingHolderProcess()
{
	release();
}

void RingHolderProcess::release()
{
	// Closing comes before waiting, since the holder exits only when its stdin ends.
	if (to_holder_ >= 0)
		close(to_holder_);
	// Reset, so that a second call neither closes nor waits again.
	to_holder_ = -1;
	if (pid_ > 0)
		waitpid(pid_, nullptr, 0);
	pid_ = -1;
	holding_ = false;
}
