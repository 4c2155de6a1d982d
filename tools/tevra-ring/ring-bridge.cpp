#include "ring-bridge.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ring-atomic.h"
#include "ring-layout.h"

namespace
{

// Wine shows the Linux root as drive Z:, and POSIX shared memory lives in /dev/shm.
const std::string kLinuxShm = "Z:\\dev\\shm\\";
constexpr DWORD kPollMs = 100;

// One Linux ring as the bridge republishes it.
struct Published {
	HANDLE file = nullptr;    // the Linux ring's file
	HANDLE mapping = nullptr; // the named Win32 mapping backed by it
	const RingHeader *header = nullptr;
	BY_HANDLE_FILE_INFORMATION identity = {};
};

HANDLE open_linux_ring(const char *name)
{
	// Shared for everything, so that the Linux side can still remove or replace it.
	return CreateFileA((kLinuxShm + name).c_str(), GENERIC_READ,
			   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
			   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool same_file(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
	return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
	       a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// The state that the file's writer published, or RingStopped when it cannot be read.
int32_t file_state(HANDLE file)
{
	int32_t state = RingStopped;
	DWORD got = 0;
	OVERLAPPED at_start = {};
	if (!ReadFile(file, &state, sizeof(state), &got, &at_start) || got != sizeof(state))
		return RingStopped;
	return state;
}

void close_published(Published *ring)
{
	if (ring->header)
		UnmapViewOfFile(ring->header);
	if (ring->mapping)
		CloseHandle(ring->mapping);
	if (ring->file)
		CloseHandle(ring->file);
	*ring = Published{};
}

// Publishes the Linux ring `name` if a writer has it open and no Win32 mapping of that
// name is left from an earlier ring.
void publish(const char *name, Published *ring)
{
	ring->file = open_linux_ring(name);
	if (ring->file == INVALID_HANDLE_VALUE) {
		ring->file = nullptr;
		return;
	}
	// A file whose header is not written yet (the writer is creating it), or that a
	// stopped writer left behind, is not a ring to read.
	const int32_t state = file_state(ring->file);
	if ((state != RingStarting && state != RingReady) ||
	    !GetFileInformationByHandle(ring->file, &ring->identity)) {
		close_published(ring);
		return;
	}
	ring->mapping = CreateFileMappingA(ring->file, nullptr, PAGE_READONLY, 0, 0, name);
	// Readers of an earlier ring still hold the name: its mapping is not ours to give
	// out. They let go once they see that ring stopped or silent.
	if (!ring->mapping || GetLastError() == ERROR_ALREADY_EXISTS) {
		close_published(ring);
		return;
	}
	ring->header = static_cast<const RingHeader *>(
		MapViewOfFile(ring->mapping, FILE_MAP_READ, 0, 0, sizeof(RingHeader)));
	if (!ring->header) {
		close_published(ring);
		return;
	}
	printf("publishing %s (%lu bytes)\n", name, ring->identity.nFileSizeLow);
	fflush(stdout);
}

// Why the published ring `name` is to be withdrawn, or null while it is live.
const char *withdraw_reason(const char *name, const Published &ring)
{
	if (ring_load_acquire(&ring.header->state) == RingStopped)
		return "writer stopped";
	// A writer that died left its file, and the next writer replaced it.
	HANDLE current = open_linux_ring(name);
	if (current == INVALID_HANDLE_VALUE)
		return "ring removed";
	BY_HANDLE_FILE_INFORMATION identity;
	const bool same = GetFileInformationByHandle(current, &identity) &&
			  same_file(identity, ring.identity);
	CloseHandle(current);
	return same ? nullptr : "ring replaced";
}

} // namespace

int ring_bridge(const ToolOptions &options)
{
	static const int32_t kinds[] = {KindVideo1, KindVideo2, KindVideo3, KindVideo4, KindAudio};
	Published rings[5];
	const auto start = std::chrono::steady_clock::now();
	printf("bridging the Linux rings in %s to Win32 mappings\n", kLinuxShm.c_str());
	fflush(stdout);
	while (options.seconds <= 0 || std::chrono::steady_clock::now() - start <
					       std::chrono::duration<double>(options.seconds)) {
		for (int i = 0; i < 5; i++) {
			const char *name = ring_mapping_name(kinds[i]);
			if (rings[i].header) {
				const char *reason = withdraw_reason(name, rings[i]);
				if (!reason)
					continue;
				close_published(&rings[i]);
				printf("withdrew %s: %s\n", name, reason);
				fflush(stdout);
			}
			publish(name, &rings[i]);
		}
		Sleep(kPollMs);
	}
	for (Published &ring : rings)
		close_published(&ring);
	return 0;
}
