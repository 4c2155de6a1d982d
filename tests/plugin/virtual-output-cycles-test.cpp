// A hundred runs of the virtual output leak nothing. This program is built with the
// leak checker, asked right after the runs for whatever they left unreachable. Asking
// then, and not at exit, keeps the host's GL driver out of the answer: it leaves a few
// allocations of its own behind when the host unloads it.
#include "virtual-output.h"

#include "output-host.h"
#include "ring-peek.h"
#include "wait-until.h"

#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

namespace
{

testing::Environment *const host = testing::AddGlobalTestEnvironment(new OutputHost);

TEST(VirtualOutputCycles, AHundredRunsWithFramesFlowingLeaveNoRingBehind)
{
	libobs_host_set_video({VIDEO_FORMAT_NV12, 60, 1});
	const virtual_output_settings settings = {true, true, 0, 0};
	virtual_output_update(&settings);
	for (int run = 0; run < 100; run++) {
		ASSERT_TRUE(virtual_output_start()) << "run " << run;
		// Frames flow in every run, so that a stop always meets a host still delivering
		// them.
		RingPeek ring;
		ASSERT_TRUE(wait_until([&] { return ring.open(KindVideo1); })) << "run " << run;
		ASSERT_TRUE(ring.wait_frames(1)) << "run " << run;
		virtual_output_stop();
		EXPECT_EQ(ring.state(), RingStopped) << "run " << run;
	}
	EXPECT_TRUE(wait_until([] { return !ring_name_exists(KindVideo1); }));
	EXPECT_TRUE(wait_until([] { return !ring_name_exists(KindAudio); }));
	EXPECT_TRUE(wait_until([] { return !obs_video_active(); }));
	EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}

} // namespace
