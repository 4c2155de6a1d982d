#include "video-formats.h"

#include "ring-layout.h"

namespace
{

// MinGW declares the I420 FOURCC's subtype only in a Windows Media header; it is the
// FOURCC in the base GUID that every FOURCC subtype shares.
const GUID kSubtypeI420 = {MAKEFOURCC('I', '4', '2', '0'),
			   0x0000,
			   0x0010,
			   {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

constexpr int kI420 = 2;

} // namespace

const VideoFormat kVideoFormats[kVideoFormatCount] = {
	{&MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, kPixFmtYUYV422, false},
	{&MEDIASUBTYPE_NV12, MAKEFOURCC('N', 'V', '1', '2'), 12, kPixFmtNV12, true},
	{&MEDIASUBTYPE_IYUV, MAKEFOURCC('I', 'Y', 'U', 'V'), 12, kPixFmtYUV420P, true},
};

int video_format_index(const GUID &subtype)
{
	if (subtype == kSubtypeI420)
		return kI420;
	for (int i = 0; i < kVideoFormatCount; i++)
		if (subtype == *kVideoFormats[i].subtype)
			return i;
	return -1;
}

int64_t video_picture_bytes(int format, int64_t width, int64_t height)
{
	return kVideoFormats[format].chroma_420 ? width * height * 3 / 2 : width * height * 2;
}

int32_t video_line_bytes(int format, int32_t width)
{
	return kVideoFormats[format].chroma_420 ? width : width * 2;
}
