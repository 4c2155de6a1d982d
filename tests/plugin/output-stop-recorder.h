// Records the virtual output's "output_stop" signals as the dialog receives them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct OutputStop {
	std::string msg;
	bool start_fail;
	// Lets a test compare a whole list of stops with EXPECT_EQ.
	bool operator==(const OutputStop &other) const
	{
		return msg == other.msg && start_fail == other.start_fail;
	}
};

class OutputStopRecorder
{
public:
	OutputStopRecorder();
	// The signal handler is registered with this object's address, so a copy would not be
	// connected.
	OutputStopRecorder(const OutputStopRecorder &) = delete;
	OutputStopRecorder &operator=(const OutputStopRecorder &) = delete;
	~OutputStopRecorder();

	// Returns a copy, which the caller can inspect without the lock.
	std::vector<OutputStop> received();

private:
	static void on_output_stop(void *data, struct calldata *call);
	std::mutex mutex_;
	std::vector<OutputStop> received_;
};
