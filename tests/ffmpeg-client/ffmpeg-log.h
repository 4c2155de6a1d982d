// What ffmpeg.exe prints about the dshow input, read back: the devices it lists, the
// formats it lists for a camera, the video stream it opened, and its complaints.
#pragma once

#include <string>
#include <vector>

// The devices that `-list_devices true` printed, as `"NAME" (video)` or `"NAME" (audio)`.
std::vector<std::string> listed_devices(const std::string &log);

// One format line of `-list_options true` for a camera's pin: the sizes and frame rates
// it takes, as the pin's caps describe them.
struct ListedFormat {
	std::string pixel_format; // FFmpeg's name for it: yuyv422, nv12, yuv420p
	int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
	double min_fps = 0, max_fps = 0;
};
std::vector<ListedFormat> listed_formats(const std::string &log);

// The pixel format, size and frame rate of the video stream that the input opened, as its
// "Input #0" description shows them; false when it opened none.
struct OpenedVideo {
	std::string pixel_format;
	int width = 0, height = 0;
	double fps = 0;
};
bool opened_video(const std::string &log, OpenedVideo *video);

// The lines of `log` that contain `text`.
std::vector<std::string> lines_with(const std::string &log, const std::string &text);
