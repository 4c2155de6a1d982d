#include "ring-test-support.h"

#include "ring-reader.h"
#include "ring-writer.h"
#include "shared-memory.h"

#include <cstring>

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char **environ;
#endif

uint8_t pattern(int plane, uint32_t x, uint32_t y, uint8_t seed)
{
	return uint8_t(x * 3 + y * 7 + plane * 50 + seed);
}

TestFrame make_frame(int32_t format, int32_t width, int32_t height, uint8_t seed, uint32_t padding)
{
	TestFrame frame;
	frame.width = width;
	frame.height = height;
	const int count = ring_plane_count(format);
	frame.planes.resize(count);
	for (int k = 0; k < count; k++) {
		const uint32_t packed = ring_packed_line_size(format, k, uint32_t(width));
		const bool subsampled =
			k > 0 && (format == kPixFmtYUV420P || format == kPixFmtNV12);
		const uint32_t rows = subsampled ? uint32_t(height + 1) / 2 : uint32_t(height);
		frame.line_sizes[k] = packed + padding;
		frame.planes[k].assign(size_t(frame.line_sizes[k]) * rows, 0xEE);
		for (uint32_t y = 0; y < rows; y++)
			for (uint32_t x = 0; x < packed; x++)
				frame.planes[k][y * frame.line_sizes[k] + x] =
					pattern(k, x, y, seed);
		frame.pointers[k] = frame.planes[k].data();
	}
	return frame;
}

uint8_t frame_level(uint64_t i)
{
	return uint8_t(16 + i % 200);
}

bool shows_frame(const std::vector<uint8_t> &yuy2, uint64_t ts)
{
	const int level = yuy2[yuy2.size() / 2];
	const int expected = frame_level(ts / 33333333);
	return level >= expected - 2 && level <= expected + 2;
}

bool write_flat_frames(int32_t kind, uint64_t max_frames, const std::function<bool()> &done)
{
	const int32_t width = 320, height = 240;
	FrameRing ring{};
	if (!ring_create_writer(&ring, kind, kPixFmtNV12, width, height, 33333333, 8))
		return false;
	ring_set_delay(&ring, 2);
	std::vector<uint8_t> y(width * height), uv(width * height / 2, 128);
	const uint8_t *planes[2] = {y.data(), uv.data()};
	const uint32_t lines[2] = {width, width};
	for (uint64_t i = 0; i < max_frames && !done(); i++) {
		memset(y.data(), frame_level(i), y.size());
		ring_push_video(&ring, lines, width, height, planes, i * 33333333);
		std::this_thread::sleep_for(std::chrono::milliseconds(15));
	}
	ring_close_writer(&ring);
	return true;
}

int read_flat_frames(int32_t kind, int frames)
{
	FrameRing ring{};
	ScaleContext scale{nullptr, kPixFmtYUYV422, 160, 120, 0, 0, 320};
	std::vector<uint8_t> picture(160 * 120 * 2);
	int got = 0, result = 0;
	uint64_t last = 0;
	const bool read = wait_until(
		[&] {
			uint64_t ts;
			if (!ring.header && !ring_open_reader(&ring, kind))
				return false;
			if (ring_read_state(&ring) != RingReady ||
			    !ring_pull_video(&ring, &scale, picture.data(), &ts))
				return false;
			if ((got > 0 && ts <= last) || !shows_frame(picture, ts))
				result = 4;
			last = ts;
			return ++got == frames || result != 0;
		},
		60);
	ring_close_reader(&ring, &scale);
	return read ? result : 3;
}

bool wait_until(const std::function<bool()> &done, double seconds)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}

#ifdef _WIN32
intptr_t start_peer(const std::string &program, const std::vector<std::string> &args)
{
	std::string command = "\"" + program + "\"";
	for (const auto &arg : args)
		command += " " + arg;
	STARTUPINFOA startup{};
	startup.cb = sizeof(startup);
	PROCESS_INFORMATION info{};
	if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
			    &startup, &info))
		return 0;
	CloseHandle(info.hThread);
	return intptr_t(info.hProcess);
}

int wait_peer(intptr_t peer)
{
	if (!peer)
		return -1;
	HANDLE process = HANDLE(peer);
	WaitForSingleObject(process, INFINITE);
	DWORD code = 1;
	GetExitCodeProcess(process, &code);
	CloseHandle(process);
	return int(code);
}

bool peer_finished(intptr_t peer)
{
	return !peer || WaitForSingleObject(HANDLE(peer), 0) == WAIT_OBJECT_0;
}
#else
intptr_t start_peer(const std::string &program, const std::vector<std::string> &args)
{
	std::vector<char *> argv{const_cast<char *>(program.c_str())};
	for (const auto &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);
	pid_t pid;
	if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
		return 0;
	return pid;
}

int wait_peer(intptr_t peer)
{
	int status = 0;
	if (!peer || waitpid(pid_t(peer), &status, 0) < 0)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool peer_finished(intptr_t peer)
{
	// Looks without reaping, so that wait_peer still gets the exit code.
	siginfo_t info{};
	return !peer || waitid(P_PID, id_t(peer), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
	       info.si_pid != 0;
}
#endif

bool ring_exists(int32_t kind)
{
	SharedView view;
	if (!shared_memory_open_readonly(ring_mapping_name(kind), &view))
		return false;
	shared_memory_close(&view);
	return true;
}
