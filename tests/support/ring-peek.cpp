#include "ring-peek.h"

#include "wait-until.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace
{

std::string shm_path(int32_t kind)
{
	return std::string("/") + ring_mapping_name(kind);
}

template <typename T>
T load(const T *field)
{
	return __atomic_load_n(field, __ATOMIC_ACQUIRE);
}

} // namespace

RingPeek::~RingPeek()
{
	if (data_)
		munmap(data_, size_);
}

bool RingPeek::open(int32_t kind)
{
	const int fd = shm_open(shm_path(kind).c_str(), O_RDONLY, 0);
	if (fd < 0)
		return false;
	struct stat info;
	if (fstat(fd, &info) != 0 || size_t(info.st_size) < sizeof(RingHeader)) {
		close(fd);
		return false;
	}
	void *data = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
	close(fd);
	if (data == MAP_FAILED)
		return false;
	data_ = static_cast<uint8_t *>(data);
	size_ = size_t(info.st_size);
	return true;
}

int32_t RingPeek::state() const
{
	return load(&header().state);
}

int32_t RingPeek::write_index() const
{
	return load(&header().write_index);
}

uint64_t RingPeek::last_video_timestamp() const
{
	return load(&header().last_video_timestamp);
}

const uint8_t *RingPeek::slot(int32_t index) const
{
	return data_ + header().header_size + size_t(index) * size_t(header().slot_size);
}

SlotFrame RingPeek::latest_frame() const
{
	// A slot is rewritten only a whole ring later; a copy that took that long (a stalled
	// test thread) sees the slot's timestamp change and is made again.
	for (;;) {
		const uint8_t *slot_start = slot(write_index());
		SlotFrame frame = copy_frame(slot_start);
		if (load(&reinterpret_cast<const SlotHeader *>(slot_start)->timestamp) ==
		    frame.timestamp)
			return frame;
	}
}

SlotFrame RingPeek::copy_frame(const uint8_t *slot_start) const
{
	const int32_t format = header().format;
	const auto *slot_header = reinterpret_cast<const SlotHeader *>(slot_start);
	SlotFrame frame = {};
	frame.timestamp = load(&slot_header->timestamp);
	frame.width = slot_header->width;
	frame.height = slot_header->height;
	const uint8_t *source = slot_start + header().slot_header_size;
	for (int k = 0; k < ring_plane_count(format); k++) {
		frame.line_size[k] = slot_header->line_size[k];
		const auto bytes = size_t(
			ring_plane_bytes(format, k, frame.line_size[k], uint32_t(frame.height)));
		frame.plane[k].assign(source, source + bytes);
		source += bytes;
	}
	return frame;
}

bool RingPeek::wait_frames(int count) const
{
	// Completed frames are counted by write_index moving on; a full turn of the ring
	// between two looks cannot happen at the frame rates the tests use.
	const int32_t slots = header().slot_count;
	int32_t last = write_index();
	int seen = 0;
	return wait_until([&] {
		const int32_t now = write_index();
		seen += (now - last + slots) % slots;
		last = now;
		return seen >= count;
	});
}

bool ring_name_exists(int32_t kind)
{
	struct stat info;
	return stat(("/dev/shm" + shm_path(kind)).c_str(), &info) == 0;
}
