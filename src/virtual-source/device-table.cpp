#include "device-table.h"

#include <uuids.h>

#include "audio-clsid.h"
#include "audio-filter.h"
#include "camera-clsids.h"
#include "video-filter.h"

namespace
{

// The record's name field is not const, though nothing writes through it.
wchar_t output_pin_name[] = L"Output";

const AMOVIESETUP_MEDIATYPE video_pin_type = {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2};
const AMOVIESETUP_MEDIATYPE audio_pin_type = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};

// Capture devices are picked by name in the device lists, never by the graph builder
// when it looks for a filter to complete a graph.
const AMOVIESETUP_FILTER camera1_setup = {&CLSID_TevraCamera1, L"Tevra Virtual Cam",
					  MERIT_DO_NOT_USE, 1, &video_pin_record};
const AMOVIESETUP_FILTER camera2_setup = {&CLSID_TevraCamera2, L"Tevra Virtual Cam2",
					  MERIT_DO_NOT_USE, 1, &video_pin_record};
const AMOVIESETUP_FILTER camera3_setup = {&CLSID_TevraCamera3, L"Tevra Virtual Cam3",
					  MERIT_DO_NOT_USE, 1, &video_pin_record};
const AMOVIESETUP_FILTER camera4_setup = {&CLSID_TevraCamera4, L"Tevra Virtual Cam4",
					  MERIT_DO_NOT_USE, 1, &video_pin_record};
const AMOVIESETUP_FILTER audio_setup = {&CLSID_TevraAudio, L"Tevra Virtual Audio", MERIT_DO_NOT_USE,
					1, &audio_pin_record};

} // namespace

// Fields: name, rendered, output, zero, many, connects to filter, connects to pin, types.
const AMOVIESETUP_PIN video_pin_record = {output_pin_name, FALSE,   TRUE, FALSE,          FALSE,
					  &CLSID_NULL,     nullptr, 1,    &video_pin_type};
const AMOVIESETUP_PIN audio_pin_record = {output_pin_name, FALSE,   TRUE, FALSE,          FALSE,
					  &CLSID_NULL,     nullptr, 1,    &audio_pin_type};

CFactoryTemplate g_Templates[] = {
	{L"Tevra-Camera", &CLSID_TevraCamera1, CVCam::CreateCamera1, nullptr, &camera1_setup},
	{L"Tevra-Camera2", &CLSID_TevraCamera2, CVCam::CreateCamera2, nullptr, &camera2_setup},
	{L"Tevra-Camera3", &CLSID_TevraCamera3, CVCam::CreateCamera3, nullptr, &camera3_setup},
	{L"Tevra-Camera4", &CLSID_TevraCamera4, CVCam::CreateCamera4, nullptr, &camera4_setup},
	{L"Tevra-Audio", &CLSID_TevraAudio, CVAudio::Create, nullptr, &audio_setup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
