// Runs ring-holder in its own process for the length of a scope.
#pragma once

#include <cstdint>
#include <sys/types.h>

class RingHolderProcess
{
public:
	// Starts the holder and waits until it holds the ring of `kind`.
	explicit RingHolderProcess(int32_t kind);
	RingHolderProcess(const RingHolderProcess &) = delete;
	RingHolderProcess &operator=(const RingHolderProcess &) = delete;
	~RingHolderProcess();

	bool holding() const { return holding_; }
	// Lets go of the ring and waits for the process to end.
	void release();

private:
	pid_t pid_ = -1;
	int to_holder_ = -1;
	bool holding_ = false;
};
