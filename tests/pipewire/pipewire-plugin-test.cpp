// The plugin's own publisher inside the real host: the virtual output started in libobs
// sends every frame to its camera's node beside the ring, in the host's format or as
// YUY2, at the host's rate, and a client that stops reading never holds the host up.
// The private PipeWire stack is started around this program (pipewire-stack.sh).
#include "virtual-output.h"

#include "child-process.h"
#include "client-commands.h"
#include "output-host.h"
#include "ring-peek.h"
#include "wait-until.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace
{

testing::Environment *const host = testing::AddGlobalTestEnvironment(new OutputHost);

const std::string kCaptures = CAPTURE_DIR;

struct PluginCase {
	const char *name;
	video_format host_format;
	uint32_t fps;
	const char *client_format; // as GStreamer names it
};

// Each case starts the output on camera 1 at delay 0 and stops it at the end.
class PluginRun : public testing::Test
{
protected:
	void SetUp() override { run("mkdir -p " + kCaptures); }
	void TearDown() override
	{
		virtual_output_stop();
		EXPECT_TRUE(wait_until([] { return !ring_name_exists(KindVideo1); }));
	}
	static void start(RingPeek &ring)
	{
		const virtual_output_settings settings = {false, false, 0, 0};
		virtual_output_update(&settings);
		virtual_output_start();
		ASSERT_TRUE(wait_until([&] { return ring.open(KindVideo1); }));
		ASSERT_TRUE(wait_until([&] { return ring.state() == RingReady; }));
	}
};

class PipewirePlugin : public PluginRun, public testing::WithParamInterface<PluginCase>
{
};

// The luma of a captured frame, whatever its format: the first plane, or every other
// byte of YUY2.
std::vector<uint8_t> luma_of(const uint8_t *frame, const std::string &format)
{
	std::vector<uint8_t> luma(size_t(kOutputWidth) * kOutputHeight);
	const bool packed = format == "YUY2";
	for (size_t i = 0; i < luma.size(); i++)
		luma[i] = packed ? frame[i * 2] : frame[i];
	return luma;
}

TEST_P(PipewirePlugin, PipewiresrcReceivesTheHostsPictureAtItsRate)
{
	const PluginCase &c = GetParam();
	libobs_host_set_video({c.host_format, c.fps, 1});
	RingPeek ring;
	start(ring);
	const std::string format = c.client_format;
	const Capture got = capture_frames("Tevra-Camera", 10, "video/x-raw,format=" + format,
					   kCaptures, c.name);
	EXPECT_NE(got.log.find("framerate=(fraction)" + std::to_string(c.fps) + "/1"),
		  std::string::npos)
		<< got.log;
	EXPECT_NE(got.log.find("width=(int)" + std::to_string(kOutputWidth)), std::string::npos);
	const size_t frame_bytes = format == "YUY2" ? size_t(kOutputWidth) * kOutputHeight * 2
						    : size_t(kOutputWidth) * kOutputHeight * 3 / 2;
	ASSERT_EQ(got.frames.size(), frame_bytes * 10) << got.log;

	// The scene stands still, so the last frame received is the ring's latest picture.
	const SlotFrame written = ring.latest_frame();
	std::vector<uint8_t> ring_luma;
	for (uint32_t y = 0; y < kOutputHeight; y++)
		ring_luma.insert(
			ring_luma.end(), written.plane[0].begin() + y * written.line_size[0],
			written.plane[0].begin() + y * written.line_size[0] + kOutputWidth);
	const auto *last = reinterpret_cast<const uint8_t *>(got.frames.data()) + 9 * frame_bytes;
	EXPECT_EQ(luma_of(last, format), ring_luma);
}

INSTANTIATE_TEST_SUITE_P(HostFormats, PipewirePlugin,
			 testing::Values(PluginCase{"NV12_30fps", VIDEO_FORMAT_NV12, 30, "NV12"},
					 PluginCase{"NV12_as_YUY2", VIDEO_FORMAT_NV12, 30, "YUY2"},
					 PluginCase{"I420_60fps", VIDEO_FORMAT_I420, 60, "I420"}),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(PluginRun, AClientThatStopsReadingNeverHoldsUpTheHost)
{
	libobs_host_set_video({VIDEO_FORMAT_NV12, 30, 1});
	RingPeek ring;
	start(ring);
	const std::string pid_file = kCaptures + "/stopped-client.pid";
	const std::string log_file = kCaptures + "/stopped-client.log";
	// Nothing of an earlier run may pass for this client.
	run("rm -f " + pid_file + " " + log_file);
	ChildProcess client("/bin/sh", {"-c", "echo $$ > " + pid_file +
						      "; exec gst-launch-1.0 -v pipewiresrc "
						      "target-object=Tevra-Camera ! video/x-raw ! "
						      "fakesink > " +
						      kCaptures + "/stopped-client.log 2>&1"});
	// Streaming once it has negotiated its caps.
	ASSERT_TRUE(wait_until([] {
		return read_file(kCaptures + "/stopped-client.log").find("caps = video/x-raw") !=
		       std::string::npos;
	}));
	// The client holds every buffer it has and takes no more.
	const std::string pid = read_file(pid_file);
	ASSERT_FALSE(pid.empty());
	ASSERT_EQ(run("kill -STOP " + pid), 0);
	EXPECT_TRUE(ring.wait_frames(90)) << "the host's frames stopped with the client";
	EXPECT_EQ(run("kill -CONT " + pid), 0) << "the client did not live through it";
	client.Kill();
}

} // namespace
