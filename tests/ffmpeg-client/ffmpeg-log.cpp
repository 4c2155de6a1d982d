#include "ffmpeg-log.h"

#include <regex>
#include <sstream>

std::vector<std::string> listed_devices(const std::string &log)
{
	static const std::regex device("\"([^\"]+)\" \\((video|audio)\\)");
	std::vector<std::string> names;
	for (std::sregex_iterator m(log.begin(), log.end(), device), end; m != end; ++m)
		names.push_back((*m)[0]);
	return names;
}

std::vector<ListedFormat> listed_formats(const std::string &log)
{
	static const std::regex format("pixel_format=(\\w+) +min s=(\\d+)x(\\d+) fps=([0-9.e+-]+) "
				       "max s=(\\d+)x(\\d+) fps=([0-9.e+-]+)");
	std::vector<ListedFormat> formats;
	for (std::sregex_iterator m(log.begin(), log.end(), format), end; m != end; ++m) {
		ListedFormat f;
		f.pixel_format = (*m)[1];
		f.min_width = std::stoi((*m)[2]);
		f.min_height = std::stoi((*m)[3]);
		f.min_fps = std::stod((*m)[4]);
		f.max_width = std::stoi((*m)[5]);
		f.max_height = std::stoi((*m)[6]);
		f.max_fps = std::stod((*m)[7]);
		formats.push_back(f);
	}
	return formats;
}

bool opened_video(const std::string &log, OpenedVideo *video)
{
	const size_t input = log.find("Input #0");
	if (input == std::string::npos)
		return false;
	// "Video: rawvideo (NV12 / 0x3231564E), nv12, 1280x720, 30 fps, ..."
	static const std::regex stream("Stream #0:\\d+[^\\n]*: Video: [^,\\n]*, (\\w+)[^\\n]*?, "
				       "(\\d+)x(\\d+)[^\\n]*?, ([0-9.]+) fps");
	std::smatch m;
	const std::string described = log.substr(input);
	if (!std::regex_search(described, m, stream))
		return false;
	video->pixel_format = m[1];
	video->width = std::stoi(m[2]);
	video->height = std::stoi(m[3]);
	video->fps = std::stod(m[4]);
	return true;
}

std::vector<std::string> lines_with(const std::string &log, const std::string &text)
{
	std::vector<std::string> found;
	std::istringstream lines(log);
	for (std::string line; std::getline(lines, line);)
		if (line.find(text) != std::string::npos)
			found.push_back(line);
	return found;
}
