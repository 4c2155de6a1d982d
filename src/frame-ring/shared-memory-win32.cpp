#include "shared-memory.h"

#include <windows.h>

bool shared_memory_create(const char *name, uint32_t size, SharedView *view)
{
	// Any holder of the name, a reader included, keeps the ring from being created
	// again: at most one writer per ring.
	HANDLE existing = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
	if (existing) {
		CloseHandle(existing);
		return false;
	}
	HANDLE handle =
		CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
	if (!handle)
		return false;
	// Another process may have created the name since the check above, or holds it
	// with access rights that hid it from the open.
	if (GetLastError() == ERROR_ALREADY_EXISTS) {
		CloseHandle(handle);
		return false;
	}
	void *data = MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, size);
	if (!data) {
		CloseHandle(handle);
		return false;
	}
	*view = {handle, static_cast<uint8_t *>(data), size};
	return true;
}

bool shared_memory_open_readonly(const char *name, SharedView *view)
{
	HANDLE handle = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
	if (!handle)
		return false;
	void *data = MapViewOfFile(handle, FILE_MAP_READ, 0, 0, 0);
	MEMORY_BASIC_INFORMATION info;
	if (!data || VirtualQuery(data, &info, sizeof(info)) != sizeof(info)) {
		if (data)
			UnmapViewOfFile(data);
		CloseHandle(handle);
		return false;
	}
	*view = {handle, static_cast<uint8_t *>(data), uint64_t(info.RegionSize)};
	return true;
}

void shared_memory_close(SharedView *view)
{
	if (view->data)
		UnmapViewOfFile(view->data);
	if (view->handle)
		CloseHandle(view->handle);
	*view = {};
}
