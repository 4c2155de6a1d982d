/*
 * Brings up libobs on an X display for the whole test run, shows an asymmetric scene on output
 * channel 0 and registers the virtual output. SetUp goes from platform to startup, audio and
 * video, then the module, the scene and the output; TearDown takes these down before closing the
 * display. The two setters can be called again between tests and remember the last settings that
 * were accepted, so repeating them costs nothing.
 */
#include "obs-host.h"

#include "log-capture.h"
#include "wait-until.h"
#include "virtual-output.h"

#include <obs-nix-platform.h>

#include <X11/Xlib.h>

namespace
{

Display *display;
obs_scene_t *scene;
// Starts zeroed, which matches no real frame rate, so the first call always reaches libobs. The
// audio rate below works the same way.
HostVideo current_video;
uint32_t current_audio_rate;

const char kModulePath[] = "/usr/lib/x86_64-linux-gnu/obs-plugins/image-source.so";
const char kModuleData[] = "/usr/share/obs/obs-plugins/image-source";

// Needs the scene to exist already. The scene item keeps its own reference to the source, so the
// one from creation is released here. A failed assertion leaves only this helper, not its caller.
void add_colour(uint32_t abgr, int x, int y, uint32_t width, uint32_t height)
{
	obs_data_t *settings = obs_data_create();
	obs_data_set_int(settings, "color", abgr);
	obs_data_set_int(settings, "width", width);
	obs_data_set_int(settings, "height", height);
	obs_source_t *source = obs_source_create("color_source_v3", "colour", settings, nullptr);
	obs_data_release(settings);
	ASSERT_NE(source, nullptr);
	obs_sceneitem_t *item = obs_scene_add(scene, source);
	const vec2 position = {float(x), float(y)};
	obs_sceneitem_set_pos(item, &position);
	obs_source_release(source);
}

// Four bands of different colours, left to right, and a white square in the top left
// corner: every plane differs between left and right.
void build_scene()
{
	scene = obs_scene_create("asymmetric");
	// Colours are written as alpha, blue, green, red: 0xff2020e0 has red 0xe0 and is the red band,
	// followed by green, blue and yellow.
	const uint32_t bands[] = {0xff2020e0, 0xff20c020, 0xffe02020, 0xff20e0e0};
	const uint32_t band_width = kCanvasWidth / 4;
	for (int i = 0; i < 4; i++)
		add_colour(bands[i], i * int(band_width), 0, band_width, kCanvasHeight);
	// Added last so that it is drawn over the first band.
	add_colour(0xffffffff, 16, 16, 48, 48);
	obs_set_output_source(0, obs_scene_get_source(scene));
}

} // namespace

void ObsHostEnvironment::SetUp()
{
	log_capture_install();
	display = XOpenDisplay(nullptr);
	ASSERT_NE(display, nullptr) << "no X display; run the tests under xvfb-run";
	// The platform and its display must be chosen before obs_startup.
	obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
	obs_set_nix_platform_display(display);
	ASSERT_TRUE(obs_startup("en-US", nullptr, nullptr));
	obs_host_set_audio_rate(44100);
	obs_host_set_video({VIDEO_FORMAT_NV12, 30, 1});

	// The module registers the colour source type, so it has to be loaded before build_scene
	// creates sources.
	obs_module_t *module = nullptr;
	ASSERT_EQ(obs_open_module(&module, kModulePath, kModuleData), MODULE_SUCCESS);
	ASSERT_TRUE(obs_init_module(module));
	build_scene();
	virtual_output_register();
}

void ObsHostEnvironment::TearDown()
{
	// The output, the channel and the scene let go of their libobs objects before the shutdown,
	// and the display closes last because the renderer uses it until then.
	virtual_output_release();
	obs_set_output_source(0, nullptr);
	obs_scene_release(scene);
	obs_shutdown();
	XCloseDisplay(display);
}

void obs_host_set_video(const HostVideo &video)
{
	if (video.format == current_video.format && video.fps_num == current_video.fps_num &&
	    video.fps_den == current_video.fps_den)
		return;
	obs_video_info info = {};
	info.graphics_module = "libobs-opengl";
	info.fps_num = video.fps_num;
	info.fps_den = video.fps_den;
	info.base_width = kCanvasWidth;
	info.base_height = kCanvasHeight;
	info.output_width = kOutputWidth;
	info.output_height = kOutputHeight;
	info.output_format = video.format;
	info.gpu_conversion = true;
	info.colorspace = VIDEO_CS_709;
	info.range = VIDEO_RANGE_PARTIAL;
	info.scale_type = OBS_SCALE_BICUBIC;
	// The host lets go of its video on a thread of its own after an output stopped.
	int result = OBS_VIDEO_CURRENTLY_ACTIVE;
	// Only the "still active" answer is retried; another error ends the wait at once and fails the
	// check below. The remembered settings then stay as they were, so a later call tries again.
	ASSERT_TRUE(wait_until([&] {
		result = obs_reset_video(&info);
		return result != OBS_VIDEO_CURRENTLY_ACTIVE;
	}));
	ASSERT_EQ(result, OBS_VIDEO_SUCCESS);
	current_video = video;
}

void obs_host_set_audio_rate(uint32_t samples_per_sec)
{
	if (samples_per_sec == current_audio_rate)
		return;
	obs_audio_info info = {samples_per_sec, SPEAKERS_STEREO};
	// Refused, and nothing changed, while an output still holds the host's audio.
	ASSERT_TRUE(wait_until([&] { return obs_reset_audio(&info); }));
	current_audio_rate = samples_per_sec;
}
