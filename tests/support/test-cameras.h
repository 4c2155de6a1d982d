// The cameras as the tests and benchmarks create them: through their creation functions,
// as the class factory will (in a process whose main thread is a COM apartment,
// com-apartment.cpp).
#pragma once

#include <dshow.h>

#include <cstdint>
#include <ostream>

#include "media-type.h"

class CVCamStream;

// A new camera device 0 to 3, referenced once; null when creation failed.
IBaseFilter *create_camera(int camera);

// The C++ object behind the camera's pin, for the operations only the base classes call.
CVCamStream *camera_stream(IBaseFilter *camera);

// A YUY2 VIDEOINFOHEADER type as a client would propose it.
void make_video_type(CMediaType *type, int32_t width, int32_t height, int64_t interval,
		     uint32_t size_image);

// Width, height and frame interval of a VIDEOINFOHEADER type.
struct VideoSize {
	int32_t width;
	int32_t height;
	int64_t interval;
	uint32_t size_image;

	bool operator==(const VideoSize &o) const
	{
		return width == o.width && height == o.height && interval == o.interval &&
		       size_image == o.size_image;
	}
};
std::ostream &operator<<(std::ostream &out, const VideoSize &size);
VideoSize video_size(const AM_MEDIA_TYPE &type);
