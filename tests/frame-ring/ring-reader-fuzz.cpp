// Feeds the reader arbitrary mapping contents: any process can create a mapping with a
// ring's name, so whatever the bytes say, pulls must stay inside the mapping and the
// destination. The mapping is stood in for by a buffer of exactly the input's size, so
// that the address sanitizer sees every byte read past its end.
#include "ring-reader.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	av_log_set_level(AV_LOG_QUIET); // a refused scaler is expected here, not news
	if (size < 1)
		return 0;
	const bool audio = data[0] & 1;
	std::vector<uint8_t> mapping(data + 1, data + size);
	FrameRing ring{};
	ring.kind = audio ? KindAudio : KindVideo1;
	ring.index = -1;
	ring.header = reinterpret_cast<RingHeader *>(mapping.data());
	ring.mapped_size = mapping.size();
	if (mapping.size() < sizeof(RingHeader))
		return 0;

	// Every destination a pin delivers: YUY2 (also at an odd width), NV12 and I420,
	// whose sizes are even.
	const int32_t destinations[4] = {kPixFmtYUYV422, kPixFmtNV12, kPixFmtYUV420P,
					 kPixFmtYUYV422};
	const int32_t format = destinations[(data[0] >> 4) & 3];
	const bool yuy2 = format == kPixFmtYUYV422;
	const int32_t width = data[0] & 2 ? 64 : data[0] & 8 && yuy2 ? 31 : 30;
	const int32_t height = data[0] & 4 ? 48 : 20;
	const int32_t stride = yuy2 ? width * 2 : width;
	ScaleContext scale{nullptr, format, width, height, 0, 0, stride};
	std::vector<uint8_t> picture(size_t(stride) * height * (yuy2 ? 2 : 3) / 2);
	uint64_t ts;
	for (int i = 0; i < 4; i++) {
		if (audio)
			ring_pull_audio(&ring, picture.data(), uint32_t(picture.size()), &ts);
		else
			ring_pull_video(&ring, &scale, picture.data(), &ts);
		ring_read_state(&ring);
	}
	ring_seek_start(&ring);
	// The view is not a real mapping: only the conversion is let go.
	FrameRing closed{};
	ring_close_reader(&closed, &scale);
	return 0;
}
