#include "log-capture.h"

#include <util/base.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{

std::mutex lines_mutex;
std::vector<LogLine> lines;

// The host logs from its video, audio and graphics threads as well as from the test's.
void capture(int level, const char *format, va_list args, void *)
{
	va_list copy;
	va_copy(copy, args);
	const int length = vsnprintf(nullptr, 0, format, copy);
	va_end(copy);
	std::string text(length > 0 ? size_t(length) : 0, '\0');
	vsnprintf(text.data(), text.size() + 1, format, args);
	if (level <= LOG_WARNING)
		fprintf(stderr, "[host %d] %s\n", level, text.c_str());
	std::lock_guard<std::mutex> lock(lines_mutex);
	lines.push_back({level, std::move(text)});
}

} // namespace

void log_capture_install()
{
	base_set_log_handler(capture, nullptr);
}

void log_capture_clear()
{
	std::lock_guard<std::mutex> lock(lines_mutex);
	lines.clear();
}

std::vector<LogLine> log_capture_lines()
{
	std::lock_guard<std::mutex> lock(lines_mutex);
	return lines;
}

int log_capture_count(int level, const std::string &text)
{
	std::lock_guard<std::mutex> lock(lines_mutex);
	int count = 0;
	for (const LogLine &line : lines)
		count += line.level == level && line.text == text;
	return count;
}
