#include "libobs-host.h"

#include "log-capture.h"
#include "virtual-output.h"
#include "wait-until.h"

#include <obs-nix-platform.h>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>

namespace
{

Display *display;
HostCanvas host_canvas;
HostVideo current_video;
uint32_t current_audio_rate;

const char kModulePath[] = "/usr/lib/x86_64-linux-gnu/obs-plugins/image-source.so";
const char kModuleData[] = "/usr/share/obs/obs-plugins/image-source";

} // namespace

LibobsHost::LibobsHost(const HostCanvas &canvas)
{
	host_canvas = canvas;
}

void LibobsHost::SetUp()
{
	log_capture_install();
	display = XOpenDisplay(nullptr);
	ASSERT_NE(display, nullptr) << "no X display; run the tests under xvfb-run";
	obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
	obs_set_nix_platform_display(display);
	ASSERT_TRUE(obs_startup("en-US", nullptr, nullptr));
	libobs_host_set_audio_rate(44100);
	libobs_host_set_video({VIDEO_FORMAT_NV12, 30, 1});

	obs_module_t *module = nullptr;
	ASSERT_EQ(obs_open_module(&module, kModulePath, kModuleData), MODULE_SUCCESS);
	ASSERT_TRUE(obs_init_module(module));
	virtual_output_register();
}

void LibobsHost::TearDown()
{
	virtual_output_release();
	obs_shutdown();
	XCloseDisplay(display);
}

void libobs_host_set_video(const HostVideo &video)
{
	if (video.format == current_video.format && video.fps_num == current_video.fps_num &&
	    video.fps_den == current_video.fps_den)
		return;
	obs_video_info info = {};
	info.graphics_module = "libobs-opengl";
	info.fps_num = video.fps_num;
	info.fps_den = video.fps_den;
	info.base_width = host_canvas.base_width;
	info.base_height = host_canvas.base_height;
	info.output_width = host_canvas.output_width;
	info.output_height = host_canvas.output_height;
	info.output_format = video.format;
	info.gpu_conversion = true;
	info.colorspace = VIDEO_CS_709;
	info.range = VIDEO_RANGE_PARTIAL;
	info.scale_type = OBS_SCALE_BICUBIC;
	// The host lets go of its video on a thread of its own after an output stopped.
	int result = OBS_VIDEO_CURRENTLY_ACTIVE;
	ASSERT_TRUE(wait_until([&] {
		result = obs_reset_video(&info);
		return result != OBS_VIDEO_CURRENTLY_ACTIVE;
	}));
	ASSERT_EQ(result, OBS_VIDEO_SUCCESS);
	current_video = video;
}

void libobs_host_set_audio_rate(uint32_t samples_per_sec)
{
	if (samples_per_sec == current_audio_rate)
		return;
	obs_audio_info info = {samples_per_sec, SPEAKERS_STEREO};
	// Refused, and nothing changed, while an output still holds the host's audio.
	ASSERT_TRUE(wait_until([&] { return obs_reset_audio(&info); }));
	current_audio_rate = samples_per_sec;
}

obs_source_t *libobs_host_colour(uint32_t abgr, uint32_t width, uint32_t height)
{
	obs_data_t *settings = obs_data_create();
	obs_data_set_int(settings, "color", abgr);
	obs_data_set_int(settings, "width", width);
	obs_data_set_int(settings, "height", height);
	obs_source_t *source = obs_source_create("color_source_v3", "colour", settings, nullptr);
	obs_data_release(settings);
	return source;
}
