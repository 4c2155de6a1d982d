// The virtual output as the dialog sees it, for the dialog's tests: every call is
// recorded, and "output_stop" is emitted through a real libobs signal handler exactly
// when the output reports it (a failed start, or the stop of a running output).
#pragma once

#include "virtual-output.h"

#include <string>
#include <vector>

struct OutputRecord {
	// "update", "start", "stop" and "release", in the order they came.
	std::vector<std::string> calls;
	std::vector<virtual_output_settings> updates;
	bool running = false;
};

// Forgets every call; the next starts succeed, or fail when `starts_fail` is set.
void output_stand_in_reset(bool starts_fail = false);
const OutputRecord &output_stand_in_record();
