/*
 * Creates camera filters through their creation functions and builds or reads the video types the
 * tests propose to them. create_camera hands out one reference, which the caller releases.
 * camera_stream then reaches the pin object of such a filter. make_video_type fills a type and
 * video_size reads one back, so a test can compare both as plain values.
 */
#include "test-cameras.h"

#include "video-filter.h"
#include "video-pin.h"

IBaseFilter *create_camera(int camera)
{
	// The position in this table is the camera number; the index is not checked, so callers must
	// pass 0 to 3.
	static CUnknown *(WINAPI *const create[])(IUnknown *, HRESULT *) = {
		CVCam::CreateCamera1, CVCam::CreateCamera2, CVCam::CreateCamera3,
		CVCam::CreateCamera4};
	HRESULT hr = S_OK;
	CUnknown *object = create[camera](nullptr, &hr);
	if (!object)
		return nullptr;
	IBaseFilter *filter = nullptr;
	// A constructor can report failure through hr and still yield an object. Nothing has
	// referenced the object yet at this point, so the failure path deletes it instead of releasing
	// it.
	if (FAILED(hr) || FAILED(object->NonDelegatingQueryInterface(
				  IID_IBaseFilter, reinterpret_cast<void **>(&filter)))) {
		delete object;
		return nullptr;
	}
	return filter;
}

CVCamStream *camera_stream(IBaseFilter *camera)
{
	// Both casts are unchecked, so the filter must be one that create_camera returned.
	return static_cast<CVCamStream *>(static_cast<CSource *>(camera)->GetPin(0));
}

const GUID kSubtypeI420 = {MAKEFOURCC('I', '4', '2', '0'),
			   0x0000,
			   0x0010,
			   {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

void make_video_type(CMediaType *type, int32_t width, int32_t height, int64_t interval,
		     uint32_t size_image, const GUID &subtype)
{
	type->Clear();
	type->majortype = MEDIATYPE_Video;
	type->subtype = subtype;
	type->formattype = FORMAT_VideoInfo;
	type->bFixedSizeSamples = TRUE;
	type->lSampleSize = size_image;
	auto *format = reinterpret_cast<VIDEOINFOHEADER *>(
		type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
	format->AvgTimePerFrame = interval;
	format->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
	format->bmiHeader.biWidth = width;
	format->bmiHeader.biHeight = height;
	format->bmiHeader.biPlanes = 1;
	// A FOURCC subtype carries its FOURCC in its first field.
	format->bmiHeader.biBitCount = subtype == MEDIASUBTYPE_YUY2 ? 16 : 12;
	format->bmiHeader.biCompression = subtype.Data1;
	format->bmiHeader.biSizeImage = size_image;
}

VideoSize video_size(const AM_MEDIA_TYPE &type)
{
	// The format block is read unchecked: the type must carry a VIDEOINFOHEADER.
	const auto *format = reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat);
	return {format->bmiHeader.biWidth, format->bmiHeader.biHeight, format->AvgTimePerFrame,
		format->bmiHeader.biSizeImage};
}

std::ostream &operator<<(std::ostream &out, const VideoSize &size)
{
	// GoogleTest prints mismatches through this, for example 1920x1080@333333/4147200.
	return out << size.width << "x" << size.height << "@" << size.interval << "/"
		   << size.size_image;
}
