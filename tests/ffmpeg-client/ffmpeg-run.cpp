#include "ffmpeg-run.h"

#include <chrono>
#include <thread>

#include "file-contents.h"

bool ffmpeg_present()
{
	// FFMPEG_CLIENT is a path on this machine; Wine shows its root as Z:.
	return std::string(FFMPEG_CLIENT).size() > 0 &&
	       std::filesystem::is_regular_file(std::filesystem::path("Z:" FFMPEG_CLIENT));
}

std::string dshow_input(const std::string &options, const std::string &video,
			const std::string &audio)
{
	std::string devices;
	if (!video.empty())
		devices = "video=" + video;
	if (!audio.empty())
		devices += (devices.empty() ? "audio=" : ":audio=") + audio;
	return "-f dshow " + options + " -i \"" + devices + "\"";
}

FfmpegRun::FfmpegRun(const std::string &arguments, const std::filesystem::path &log_file)
    : log_file_(log_file), process_(command_line(FFMPEG_CLIENT, arguments), log_file.wstring())
{
}

int FfmpegRun::Wait(double seconds)
{
	const int code = process_.Wait(seconds);
	if (code == -1)
		process_.Kill();
	return code;
}

bool FfmpegRun::WaitForLog(const std::string &text, double seconds)
{
	const auto give_up = std::chrono::steady_clock::now() +
			     std::chrono::milliseconds(int64_t(seconds * 1000));
	while (Log().find(text) == std::string::npos) {
		if (std::chrono::steady_clock::now() > give_up || process_.Wait(0) != -1)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	return true;
}

std::string FfmpegRun::Log() const
{
	std::string log;
	read_file_contents(log_file_, &log);
	return log;
}

FfmpegResult run_ffmpeg(const std::string &arguments, const std::filesystem::path &log_file,
			double seconds)
{
	FfmpegRun run(arguments, log_file);
	FfmpegResult result;
	result.exit_code = run.Wait(seconds);
	result.log = run.Log();
	return result;
}
