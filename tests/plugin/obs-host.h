// Real libobs, headless, in the test process: EGL on the X server that xvfb-run gives,
// the OpenGL renderer, and of the host's modules only the one with the colour source.
// Output channel 0 shows a picture that is not symmetric, so that a mirrored frame can
// be told from a plain one, and the virtual output is registered as the module load
// registers it.
#pragma once

#include <obs.h>

#include <gtest/gtest.h>

// The picture is scaled down from the canvas, and its width is not a multiple of
// FFmpeg's buffer alignment, so mirrored frames come back with padded rows.
constexpr uint32_t kCanvasWidth = 400;
constexpr uint32_t kCanvasHeight = 224;
constexpr uint32_t kOutputWidth = 200;
constexpr uint32_t kOutputHeight = 112;

struct HostVideo {
	video_format format;
	uint32_t fps_num;
	uint32_t fps_den;
};

class ObsHostEnvironment : public testing::Environment
{
public:
	void SetUp() override;
	void TearDown() override;
};

// Switches the host's video or audio; only while no output runs. Nothing happens when
// the host already runs with these settings.
void obs_host_set_video(const HostVideo &video);
void obs_host_set_audio_rate(uint32_t samples_per_sec);
