// Collects the host's log lines as its log handler receives them, expanded, so tests
// can look for the exact lines a user would see in the host's log file.
#pragma once

#include <string>
#include <vector>

struct LogLine {
	int level;
	std::string text;
};

// Replaces the host's log handler for the rest of the process. Warnings and errors are
// still printed, so a failing test shows what the host complained about.
void log_capture_install();
void log_capture_clear();
std::vector<LogLine> log_capture_lines();
// Number of captured lines with exactly this level and text.
int log_capture_count(int level, const std::string &text);
