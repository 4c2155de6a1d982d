// dshow-capture: a DirectShow client that captures from a camera and a microphone the
// way a conferencing application does (device enumerator, friendly names, capture graph
// builder), for the demo and for people checking a setup. It writes some of the pictures
// as PNG files and the sound as a WAV file, and prints what it received.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture-graph.h"
#include "device-clock.h"
#include "device-list.h"
#include "option-parser.h"
#include "png-file.h"
#include "sound-level.h"
#include "wav-file.h"

namespace
{

const char usage[] = "usage: dshow-capture --list\n"
		     "       dshow-capture [--video NAME] [--audio NAME] [--size WxH] [--format "
		     "yuy2|nv12|i420]\n"
		     "                     [--seconds S] [--pictures N] [--out DIR]\n";

// The pixel formats a camera may be asked for, by the names a user gives them. I420 goes
// by two subtypes: MEDIASUBTYPE_IYUV and the one of its own FOURCC.
struct PixelFormat {
	const char *name;
	DWORD fourcc;
	DWORD other_fourcc;
};
const PixelFormat kPixelFormats[] = {
	{"yuy2", MAKEFOURCC('Y', 'U', 'Y', '2'), 0},
	{"nv12", MAKEFOURCC('N', 'V', '1', '2'), 0},
	{"i420", MAKEFOURCC('I', 'Y', 'U', 'V'), MAKEFOURCC('I', '4', '2', '0')},
};

// FOURCC subtypes hold their FOURCC in the first field, the rest is the same for all.
bool is_format(const GUID &subtype, const PixelFormat &format)
{
	GUID fourcc_subtype = MEDIASUBTYPE_YUY2;
	for (DWORD code : {format.fourcc, format.other_fourcc}) {
		fourcc_subtype.Data1 = code;
		if (code && subtype == fourcc_subtype)
			return true;
	}
	return false;
}

struct Options {
	bool list = false;
	std::wstring video, audio;
	int32_t width = 0, height = 0;
	const PixelFormat *format = nullptr; // null: the camera's first
	double seconds = 3;
	int pictures = 4;
	std::string out = ".";
};

std::wstring widen(const char *text)
{
	const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
	std::wstring wide(size_t(length > 0 ? length - 1 : 0), L'\0');
	if (length > 1)
		MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
	return wide;
}

std::string narrow(const std::wstring &text)
{
	const int length =
		WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
	std::string out(size_t(length > 0 ? length - 1 : 0), '\0');
	if (length > 1)
		WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], length, nullptr,
				    nullptr);
	return out;
}

bool parse(int argc, char **argv, Options *o, std::string *error)
{
	OptionParser parser;
	parser.Switch("--list", &o->list);
	parser.Custom("--video", [o](const std::string &name) {
		o->video = widen(name.c_str());
		return true;
	});
	parser.Custom("--audio", [o](const std::string &name) {
		o->audio = widen(name.c_str());
		return true;
	});
	parser.Size("--size", &o->width, &o->height);
	parser.Custom("--format", [o](const std::string &name) {
		for (const PixelFormat &format : kPixelFormats)
			if (name == format.name)
				o->format = &format;
		return o->format != nullptr;
	});
	parser.Number("--seconds", 0, 86400, &o->seconds);
	parser.Integer("--pictures", 0, 1000, &o->pictures);
	parser.Text("--out", &o->out);
	if (!parser.Parse(argc, argv, 1, error))
		return false;
	if (!o->list && o->video.empty() && o->audio.empty()) {
		*error = "nothing to do: --list, --video or --audio";
		return false;
	}
	return true;
}

void free_type(AM_MEDIA_TYPE *type)
{
	CoTaskMemFree(type->pbFormat);
	if (type->pUnk)
		type->pUnk->Release();
	CoTaskMemFree(type);
}

// Bytes of a picture: YUY2's two a pixel, 4:2:0's one and a half.
size_t picture_bytes(const GUID &subtype, long width, long height)
{
	const bool yuy2 = is_format(subtype, kPixelFormats[0]);
	return size_t(width) * size_t(height) * (yuy2 ? 4 : 3) / 2;
}

// Makes the camera's preferred format what the options ask for, as applications do
// before connecting: the first capability in the pixel format asked for (or the first
// of all), resized when a size is asked for.
void choose_format(CaptureGraph &graph, const PixelFormat *pixels, long width, long height)
{
	IAMStreamConfig *config = graph.Find<IAMStreamConfig>(IID_IAMStreamConfig);
	if (!config)
		return;
	int count = 0, size = 0;
	config->GetNumberOfCapabilities(&count, &size);
	AM_MEDIA_TYPE *type = nullptr;
	VIDEO_STREAM_CONFIG_CAPS caps;
	for (int i = 0; i < count && !type; i++) {
		if (FAILED(config->GetStreamCaps(i, &type, reinterpret_cast<BYTE *>(&caps))))
			break;
		if (pixels && !is_format(type->subtype, *pixels)) {
			free_type(type);
			type = nullptr;
		}
	}
	if (!type) {
		printf("the camera offers no %s; it sends its own first format\n", pixels->name);
		config->Release();
		return;
	}
	auto *format = reinterpret_cast<VIDEOINFOHEADER *>(type->pbFormat);
	if (width > 0) {
		format->bmiHeader.biWidth = width;
		format->bmiHeader.biHeight = height;
	}
	format->bmiHeader.biSizeImage = DWORD(picture_bytes(
		type->subtype, format->bmiHeader.biWidth, format->bmiHeader.biHeight));
	type->lSampleSize = format->bmiHeader.biSizeImage;
	if (FAILED(config->SetFormat(type)))
		printf("the camera refused %ldx%ld; it sends its own first format\n",
		       format->bmiHeader.biWidth, format->bmiHeader.biHeight);
	free_type(type);
	config->Release();
}

bool all_zero(const std::vector<uint8_t> &data)
{
	for (uint8_t b : data)
		if (b != 0)
			return false;
	return true;
}

double seconds_between(uint64_t from, uint64_t to)
{
	return double(int64_t(to - from)) / 1e7;
}

void report_video(CaptureGraph &graph, const Options &o, uint64_t started)
{
	AM_MEDIA_TYPE type = {};
	if (FAILED(graph.ConnectedType(&type)) || type.cbFormat < sizeof(VIDEOINFOHEADER)) {
		printf("video: no connection\n");
		return;
	}
	const auto &format = *reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat);
	const long width = format.bmiHeader.biWidth, height = format.bmiHeader.biHeight;
	const GUID subtype = type.subtype;
	const PixelFormat *pixels = nullptr;
	for (const PixelFormat &known : kPixelFormats)
		if (is_format(subtype, known))
			pixels = &known;
	const DWORD fourcc = subtype.Data1;
	printf("video format: %.4s %ldx%ld at %.2f fps (AvgTimePerFrame %lld)\n",
	       reinterpret_cast<const char *>(&fourcc), width, height,
	       format.AvgTimePerFrame ? 1e7 / double(format.AvgTimePerFrame) : 0.0,
	       (long long)format.AvgTimePerFrame);
	CoTaskMemFree(type.pbFormat);
	if (type.pUnk)
		type.pUnk->Release();

	const std::vector<SampleRecord> samples = graph.log.Records();
	std::vector<size_t> live;
	for (size_t i = 0; i < samples.size(); i++)
		if (!samples[i].grey)
			live.push_back(i);
	printf("video frames: %zu received, %zu from the ring, %zu grey (no writer)\n",
	       samples.size(), live.size(), samples.size() - live.size());
	// The rate is that of the steady stream, from the second sample on: the first one
	// also carries the time the graph took to start, which is told apart.
	if (!samples.empty())
		printf("video start: first frame %.2f s after the graph ran\n",
		       seconds_between(started, samples.front().arrival));
	if (samples.size() > 2) {
		const double span = seconds_between(samples[1].arrival, samples.back().arrival);
		printf("video rate: %.2f frames per second measured over %.2f s\n",
		       double(samples.size() - 2) / span, span);
	}
	if (!live.empty())
		printf("video delay: first picture from the ring %.2f s after the graph ran\n",
		       seconds_between(started, samples[live.front()].arrival));

	// Pictures spread over the capture: the ring's when there are any, else grey ones.
	std::vector<size_t> from = live;
	if (from.empty())
		for (size_t i = 0; i < samples.size(); i++)
			from.push_back(i);
	const int count = std::min<int>(o.pictures, int(from.size()));
	for (int k = 0; k < count; k++) {
		const SampleRecord &sample = samples[from[from.size() * size_t(k) / size_t(count)]];
		if (!pixels || sample.data.size() < picture_bytes(subtype, width, height))
			continue;
		char name[32];
		snprintf(name, sizeof(name), "frame-%03d.png", k);
		const std::string path = o.out + "\\" + name;
		const uint8_t *data = sample.data.data();
		const bool written =
			pixels == &kPixelFormats[0]
				? write_yuy2_png(path, data, int32_t(width), int32_t(height),
						 int32_t(width * 2))
				: write_yuv420_png(path, data, int32_t(width), int32_t(height),
						   pixels == &kPixelFormats[1]);
		if (written)
			printf("video picture: %s (stream time %.3f s)\n", path.c_str(),
			       double(sample.start) / 1e7);
	}
}

void report_audio(CaptureGraph &graph, const Options &o, uint64_t started)
{
	AM_MEDIA_TYPE type = {};
	if (FAILED(graph.ConnectedType(&type)) || type.cbFormat < sizeof(WAVEFORMATEX)) {
		printf("audio: no connection\n");
		return;
	}
	const auto &format = *reinterpret_cast<const WAVEFORMATEX *>(type.pbFormat);
	printf("audio format: PCM %u channels, %lu Hz, %u bits\n", format.nChannels,
	       format.nSamplesPerSec, format.wBitsPerSample);
	CoTaskMemFree(type.pbFormat);
	if (type.pUnk)
		type.pUnk->Release();

	const std::vector<SampleRecord> samples = graph.log.Records();
	std::vector<uint8_t> pcm;
	size_t silent = 0, sound_from = 0;
	const SampleRecord *first_sound = nullptr;
	for (const SampleRecord &sample : samples) {
		if (all_zero(sample.data)) {
			silent++;
		} else if (!first_sound) {
			first_sound = &sample;
			sound_from = pcm.size();
		}
		pcm.insert(pcm.end(), sample.data.begin(), sample.data.end());
	}
	printf("audio buffers: %zu received (%zu silent), %zu bytes, %.2f s of sound\n",
	       samples.size(), silent, pcm.size(), double(pcm.size()) / 176400.0);
	if (first_sound)
		printf("audio delay: first sound %.2f s after the graph ran\n",
		       seconds_between(started, first_sound->arrival));
	// The level and tone are those of the sound from when it began, not of the
	// silence while the device waited for it.
	const SoundLevel level = measure_sound(pcm.data() + sound_from, pcm.size() - sound_from);
	printf("audio level: rms %.0f, peak %d, tone about %.0f Hz, channels %s\n", level.rms,
	       level.peak, level.frequency, level.channels_equal ? "equal" : "differ");
	const std::string path = o.out + "\\sound.wav";
	if (write_wav(path, pcm))
		printf("audio file: %s\n", path.c_str());
}

// Opens `name` in `category` into `graph`; false (with a message) when that fails.
bool open(CaptureGraph &graph, REFCLSID category, REFGUID major, const std::wstring &name,
	  const Options &o)
{
	HRESULT hr;
	IBaseFilter *device = open_device(category, name, &hr);
	if (!device) {
		printf("%s: not found (0x%08lx)\n", narrow(name).c_str(), hr);
		return false;
	}
	printf("device found: %s\n", narrow(name).c_str());
	hr = graph.Build(device, major);
	graph.log.KeepData();
	device->Release();
	if (SUCCEEDED(hr) && major == MEDIATYPE_Video && (o.width > 0 || o.format))
		choose_format(graph, o.format, o.width, o.height);
	if (SUCCEEDED(hr))
		hr = graph.Render();
	if (FAILED(hr))
		printf("%s: cannot connect (0x%08lx)\n", narrow(name).c_str(), hr);
	return SUCCEEDED(hr);
}

} // namespace

int main(int argc, char **argv)
{
	Options o;
	std::string error;
	if (!parse(argc, argv, &o, &error)) {
		fprintf(stderr, "dshow-capture: %s\n%s", error.c_str(), usage);
		return 2;
	}
	CoInitialize(nullptr);
	if (o.list) {
		for (const std::wstring &name : list_devices(CLSID_VideoInputDeviceCategory))
			printf("video: %s\n", narrow(name).c_str());
		for (const std::wstring &name : list_devices(CLSID_AudioInputDeviceCategory))
			printf("audio: %s\n", narrow(name).c_str());
		CoUninitialize();
		return 0;
	}
	int status = 0;
	{
		CaptureGraph video, audio;
		const bool want_video = !o.video.empty(), want_audio = !o.audio.empty();
		const bool have_video = want_video && open(video, CLSID_VideoInputDeviceCategory,
							   MEDIATYPE_Video, o.video, o);
		const bool have_audio = want_audio && open(audio, CLSID_AudioInputDeviceCategory,
							   MEDIATYPE_Audio, o.audio, o);
		if (want_video != have_video || want_audio != have_audio)
			status = 1;
		const uint64_t started = clock_elapsed(0);
		if (have_video)
			video.Run();
		if (have_audio)
			audio.Run();
		Sleep(DWORD(o.seconds * 1000));
		if (have_video)
			video.Stop();
		if (have_audio)
			audio.Stop();
		printf("captured for %.1f s\n", o.seconds);
		if (have_video)
			report_video(video, o, started);
		if (have_audio)
			report_audio(audio, o, started);
		fflush(stdout);
	}
	CoUninitialize();
	return status;
}
