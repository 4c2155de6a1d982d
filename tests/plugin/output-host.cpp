#include "output-host.h"

namespace
{

obs_scene_t *scene;

void add_colour(uint32_t abgr, int x, int y, uint32_t width, uint32_t height)
{
	obs_source_t *source = libobs_host_colour(abgr, width, height);
	ASSERT_NE(source, nullptr);
	obs_sceneitem_t *item = obs_scene_add(scene, source);
	const vec2 position = {float(x), float(y)};
	obs_sceneitem_set_pos(item, &position);
	obs_source_release(source);
}

} // namespace

OutputHost::OutputHost() : LibobsHost({kCanvasWidth, kCanvasHeight, kOutputWidth, kOutputHeight}) {}

// Four bands of different colours, left to right, and a white square in the top left
// corner: every plane differs between left and right.
void OutputHost::SetUp()
{
	LibobsHost::SetUp();
	scene = obs_scene_create("asymmetric");
	const uint32_t bands[] = {0xff2020e0, 0xff20c020, 0xffe02020, 0xff20e0e0};
	const uint32_t band_width = kCanvasWidth / 4;
	for (int i = 0; i < 4; i++)
		add_colour(bands[i], i * int(band_width), 0, band_width, kCanvasHeight);
	add_colour(0xffffffff, 16, 16, 48, 48);
	obs_set_output_source(0, obs_scene_get_source(scene));
}

void OutputHost::TearDown()
{
	obs_set_output_source(0, nullptr);
	obs_scene_release(scene);
	LibobsHost::TearDown();
}
