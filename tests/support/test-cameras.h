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

// A VIDEOINFOHEADER type as a client would propose it, YUY2 unless a FOURCC subtype
// (NV12, IYUV, I420) is given; biCompression is the subtype's FOURCC.
void make_video_type(CMediaType *type, int32_t width, int32_t height, int64_t interval,
		     uint32_t size_image, const GUID &subtype = MEDIASUBTYPE_YUY2);

// The subtype of the I420 FOURCC, which MinGW declares only in a Windows Media header.
extern const GUID kSubtypeI420;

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
