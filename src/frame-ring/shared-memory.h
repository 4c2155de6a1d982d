// The operating system's named shared memory, with the Windows meaning on both
// backends: a name can be created only while no process holds it, and it disappears
// when its last holder closes it.
#pragma once

#include <cstdint>

struct SharedView {
	void *handle;  // Win32 mapping HANDLE, or the POSIX backend's record
	uint8_t *data; // the mapped view
	uint64_t size; // bytes mapped: the bound for everything read through the view
};

// Creates and maps a new read/write mapping; false while any process holds the name.
bool shared_memory_create(const char *name, uint32_t size, SharedView *view);

// Maps the whole of an existing mapping for reading only.
bool shared_memory_open_readonly(const char *name, SharedView *view);

// Unmaps and lets go; clears the view.
void shared_memory_close(SharedView *view);
