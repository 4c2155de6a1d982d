/*
 * Subscribes to the "output_stop" signal for the object's lifetime and appends what each signal
 * carries to a list. One mutex guards the list, so a test can read it while another thread
 * signals.
 */
#include "output-stop-recorder.h"

#include "virtual-output.h"

OutputStopRecorder::OutputStopRecorder()
{
	virtual_output_signal_connect("output_stop", on_output_stop, this);
}

OutputStopRecorder::~OutputStopRecorder()
{
	virtual_output_signal_disconnect("output_stop", on_output_stop, this);
}

std::vector<OutputStop> OutputStopRecorder::received()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return received_;
}

void OutputStopRecorder::on_output_stop(void *data, calldata_t *call)
{
	auto *recorder = static_cast<OutputStopRecorder *>(data);
	const char *msg = calldata_string(call, "msg");
	std::lock_guard<std::mutex> lock(recorder->mutex_);
	// A null message is stored as empty text, because std::string can't be built from null.
	recorder->received_.push_back({msg ? msg : "", calldata_bool(call, "start_fail")});
}
