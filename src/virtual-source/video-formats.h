// The pixel formats a camera pin delivers: YUY2, which every client takes, and NV12 and
// I420, which browsers and the apps built on them work in; handed YUY2, they would convert
// every frame once more, throwing away the chroma that the pin has just made up.
#pragma once

#include <dshow.h>

#include <cstdint>

struct VideoFormat {
	const GUID *subtype; // the one the pin offers
	DWORD fourcc;
	WORD bit_count;
	int32_t pixel_format; // what the ring reader converts into (an AVPixelFormat number)
	// 4:2:0: chroma for every two by two pixels, so even sizes only, and a picture of
	// luma lines and then half as many lines of chroma.
	bool chroma_420;
};

// In the order the pins offer them: YUY2 first, so that a client that takes the first
// format gets what it always got.
constexpr int kVideoFormatCount = 3;
extern const VideoFormat kVideoFormats[kVideoFormatCount];

// The position in kVideoFormats of the format a client's subtype names, or -1 for one the
// pin does not deliver. I420 has two names: MEDIASUBTYPE_IYUV and the I420 FOURCC's.
int video_format_index(const GUID &subtype);

// Bytes of one picture of `width` x `height` pixels: two a pixel in YUY2, one and a half
// in NV12 and I420 (their luma lines, then half as many lines of chroma).
int64_t video_picture_bytes(int format, int64_t width, int64_t height);

// Bytes of one line of the first plane: YUY2's pixels, NV12's and I420's luma.
int32_t video_line_bytes(int format, int32_t width);
