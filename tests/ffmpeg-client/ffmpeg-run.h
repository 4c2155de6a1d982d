// ffmpeg.exe of this tree's architecture, run as a client of the devices in a process of
// its own, with what it prints kept in a log file.
#pragma once

#include <filesystem>
#include <string>

#include "child-process.h"

// Whether this tree was given an ffmpeg.exe (./tevra setup builds one for each
// architecture and tells CMake where it is).
bool ffmpeg_present();

// The dshow input of the devices named `video` and `audio` (either may be empty), with
// the input `options` before it.
std::string dshow_input(const std::string &options, const std::string &video,
			const std::string &audio);

class FfmpegRun
{
public:
	FfmpegRun(const std::string &arguments, const std::filesystem::path &log_file);

	// Its exit code, or -1 when it has not ended within `seconds` (it is then killed).
	int Wait(double seconds);
	// Whether its log shows `text` within `seconds`, for a test that acts once FFmpeg
	// has reached a step.
	bool WaitForLog(const std::string &text, double seconds);
	std::string Log() const;

private:
	std::filesystem::path log_file_;
	ChildProcess process_;
};

// Runs it to its end; `exit_code` is -1 when it hung and was killed.
struct FfmpegResult {
	int exit_code = -1;
	std::string log;
};
FfmpegResult run_ffmpeg(const std::string &arguments, const std::filesystem::path &log_file,
			double seconds);
