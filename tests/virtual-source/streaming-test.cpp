// Frame delivery of the camera devices through Wine's real filter graph, with the writer
// in a process of its own: grey while no writer runs, live frames scaled (and
// letterboxed) to the negotiated size as soon as one does, resynchronisation, restarts,
// four cameras at once, and writers that stop or die.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "camera-graph.h"
#include "device-clock.h"
#include "child-process.h"
#include "ready-ring.h"
#include "ring-writer.h"
#include "test-cameras.h"
#include "yuy2-picture.h"

namespace
{

constexpr REFERENCE_TIME kInterval = 333333;

class Streaming : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A ring left behind by an earlier test must be gone before this one starts.
		for (int kind = KindVideo1; kind <= KindVideo4; kind++)
			ASSERT_TRUE(NameIsFree(kind, 10)) << "ring " << kind << " still exists";
	}

	// Connects camera `camera` as a capture application does, after choosing
	// width x height at 30 frames per second.
	void Open(CameraGraph &graph, int camera, int width, int height)
	{
		IBaseFilter *filter = create_camera(camera);
		ASSERT_NE(nullptr, filter);
		ASSERT_HRESULT_SUCCEEDED(graph.Build(filter));
		filter->Release();
		IAMStreamConfig *config = graph.StreamConfig();
		ASSERT_NE(nullptr, config);
		CMediaType type;
		make_video_type(&type, width, height, kInterval, uint32_t(width * height * 2));
		ASSERT_EQ(S_OK, config->SetFormat(&type));
		ASSERT_HRESULT_SUCCEEDED(graph.Render());
	}

	ChildProcess &Feed(const std::string &arguments, const std::string &program = FEEDER_PATH)
	{
		feeders.push_back(std::make_unique<ChildProcess>(command_line(program, arguments)));
		EXPECT_TRUE(feeders.back()->Started());
		return *feeders.back();
	}

	// Whether a writer could create the ring now, tried for up to `seconds`.
	static bool NameIsFree(int kind, double seconds)
	{
		const uint64_t give_up = clock_elapsed(0) + uint64_t(seconds * 1e7);
		do {
			FrameRing ring{};
			if (ring_create_writer(&ring, kind, kPixFmtNV12, 64, 64, 33333333, 2)) {
				ring_close_writer(&ring);
				return true;
			}
			Sleep(50);
		} while (clock_elapsed(0) < give_up);
		return false;
	}

	static SampleCondition AtLeastLive(size_t n)
	{
		return [n](const std::vector<SampleRecord> &r) { return count_live(r) >= n; };
	}
	static SampleCondition AtLeast(size_t n)
	{
		return [n](const std::vector<SampleRecord> &r) { return r.size() >= n; };
	}

	std::vector<std::unique_ptr<ChildProcess>> feeders;
};

// The bars picture scaled into `picture` at (x0, y0) with size w x h.
void expect_bars(const Yuy2Picture &picture, int x0, int y0, int w, int h)
{
	for (int bar = 0; bar < kBarCount; bar++) {
		const int x = x0 + (2 * bar + 1) * w / (2 * kBarCount);
		const YuvColour top = picture.At(x, y0 + h / 3);
		const YuvColour bottom = picture.At(x, y0 + h * 5 / 6);
		EXPECT_TRUE(near_colour(kBars[bar], top)) << "bar " << bar << " top: " << int(top.y)
							  << "," << int(top.u) << "," << int(top.v);
		EXPECT_TRUE(near_colour(kBars[kBarCount - 1 - bar], bottom))
			<< "bar " << bar << " bottom: " << int(bottom.y) << "," << int(bottom.u)
			<< "," << int(bottom.v);
	}
}

// Every pixel of the rectangle is the black that letterboxing paints.
void expect_black(const Yuy2Picture &picture, int x0, int y0, int w, int h)
{
	int wrong = 0;
	for (int y = y0; y < y0 + h; y++) {
		for (int x = x0; x < x0 + w; x++)
			wrong += !near_colour(picture.At(x, y), YuvColour{0, 128, 128}, 0);
	}
	EXPECT_EQ(0, wrong) << "in " << w << "x" << h << " at " << x0 << "," << y0;
}

TEST_F(Streaming, NoWriterGivesGreyOnTheNegotiatedTimeLine)
{
	CameraGraph graph;
	ASSERT_NO_FATAL_FAILURE(Open(graph, 0, 1280, 720));
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(AtLeast(46), 30));
	graph.Stop();
	const std::vector<SampleRecord> r = graph.log.Records();
	EXPECT_EQ(0, r[0].start);
	EXPECT_EQ(kInterval, r[0].end);
	EXPECT_EQ(kInterval, r[1].start);
	EXPECT_EQ(2 * kInterval, r[1].end);
	for (size_t i = 0; i < r.size(); i++) {
		EXPECT_TRUE(r[i].grey) << i;
		EXPECT_EQ(1280 * 720 * 2, r[i].length) << i;
		EXPECT_TRUE(r[i].sync_point) << i;
		EXPECT_FALSE(r[i].discontinuity) << i;
		if (i > 0)
			EXPECT_EQ(r[i - 1].end, r[i].start) << i;
	}
	// About 30 a second: 45 intervals take 1.5 s.
	const double seconds = double(r[45].arrival - r[0].arrival) / 1e7;
	EXPECT_GT(seconds, 0.75);
	EXPECT_LT(seconds, 6.0);
}

TEST_F(Streaming, WriterStartingLaterIsPickedUpWithoutAGap)
{
	CameraGraph graph;
	ASSERT_NO_FATAL_FAILURE(Open(graph, 0, 640, 360));
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(AtLeast(10), 30));
	// Full HD at 25 frames per second, stamped exactly 40 ms apart.
	Feed("kind=0 size=1920x1080 fps=25 slots=10 pattern=bars stamp=ideal seconds=60");
	ASSERT_TRUE(graph.log.WaitFor(AtLeastLive(20), 30));
	graph.Stop();

	const std::vector<SampleRecord> r = graph.log.Records();
	size_t first = 0;
	while (r[first].grey)
		first++;
	ASSERT_GE(first, 10u);
	EXPECT_EQ(r[first - 1].end, r[first].start) << "gap between grey and live";
	for (size_t i = first; i < r.size(); i++) {
		EXPECT_EQ(640 * 360 * 2, r[i].length) << i;
		if (r[i].grey)
			continue;
		EXPECT_EQ(400000, r[i].end - r[i].start) << i;
		if (i > first && !r[i - 1].grey) {
			const REFERENCE_TIME step = r[i].start - r[i - 1].start;
			EXPECT_GT(step, 0) << i;
			EXPECT_EQ(0, step % 400000) << i;
		}
	}
	const std::vector<uint8_t> bytes = graph.log.LastLivePicture();
	ASSERT_EQ(640u * 360 * 2, bytes.size());
	expect_bars(Yuy2Picture(bytes, 640, 360), 0, 0, 640, 360);
}

TEST_F(Streaming, FrameDurationComesFromTheRingWhenItCannotBeProbed)
{
	// The header announces no frame size, so the probe fails on a ring that opens.
	CameraGraph graph;
	ASSERT_NO_FATAL_FAILURE(Open(graph, 0, 640, 360));
	Feed("kind=0 size=1280x720 nominal=0x0 fps=25 slots=10 stamp=ideal seconds=60");
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(AtLeastLive(10), 30));
	graph.Stop();
	for (const SampleRecord &r : graph.log.Records())
		EXPECT_EQ(r.grey ? kInterval : 400000, r.end - r.start);
}

TEST_F(Streaming, ReadsARingWrittenByA64BitProcess)
{
	CameraGraph graph;
	ASSERT_NO_FATAL_FAILURE(Open(graph, 1, 960, 540));
	Feed("kind=1 size=1280x720 fps=30 slots=10 pattern=bars seconds=60", FEEDER64_PATH);
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(AtLeastLive(10), 30));
	graph.Stop();
	const std::vector<uint8_t> bytes = graph.log.LastLivePicture();
	ASSERT_EQ(960u * 540 * 2, bytes.size());
	expect_bars(Yuy2Picture(bytes, 960, 540), 0, 0, 960, 540);
}

struct LetterboxCase {
	const char *name;
	int ring_width, ring_height;
	int width, height;              // negotiated
	int x, y, picture_w, picture_h; // where the picture lands
	const char *dump;               // file for the picture, or null
};

class Letterbox : public Streaming, public ::testing::WithParamInterface<LetterboxCase>
{
};

TEST_P(Letterbox, BarsAreBlackAndThePictureKeepsItsShape)
{
	const LetterboxCase &c = GetParam();
	CameraGraph graph;
	ASSERT_NO_FATAL_FAILURE(Open(graph, 2, c.width, c.height));
	Feed("kind=2 fps=30 slots=10 pattern=bars keep=1 seconds=60 size=" +
	     std::to_string(c.ring_width) + "x" + std::to_string(c.ring_height));
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(AtLeastLive(10), 30));
	graph.Stop();
	const std::vector<uint8_t> bytes = graph.log.LastLivePicture();
	ASSERT_EQ(size_t(c.width) * c.height * 2, bytes.size());
	const Yuy2Picture picture(bytes, c.width, c.height);
	expect_bars(picture, c.x, c.y, c.picture_w, c.picture_h);
	if (c.y > 0) {
		expect_black(picture, 0, 0, c.width, c.y);
		expect_black(picture, 0, c.y + c.picture_h, c.width, c.height - c.y - c.picture_h);
	} else {
		expect_black(picture, 0, 0, c.x, c.height);
		expect_black(picture, c.x + c.picture_w, 0, c.width - c.x - c.picture_w, c.height);
	}
	if (c.dump) {
		FILE *file = fopen((std::string(SAMPLE_DUMP_DIR) + "/" + c.dump).c_str(), "wb");
		ASSERT_NE(nullptr, file);
		fwrite(bytes.data(), 1, bytes.size(), file);
		fclose(file);
	}
}

INSTANTIATE_TEST_SUITE_P(
	Streaming, Letterbox,
	::testing::Values(LetterboxCase{"WideRingInFourByThree", 1280, 720, 640, 480, 0, 60, 640,
					360, "letterboxed-sample-640x480.yuy2"},
			  LetterboxCase{"FourByThreeRingInWide", 640, 480, 1280, 720, 160, 0, 960,
					720, nullptr}),
	[](const ::testing::TestParamInfo<LetterboxCase> &info) { return info.param.name; });

TEST_F(Streaming, WriterStoppingGivesGreyAndFreesTheName)
{
	CameraGraph graph;
	ASSERT_NO_FATAL_FAILURE(Open(graph, 0, 1280, 720));
	ChildProcess &feeder = Feed("kind=0 size=1280x720 fps=30 slots=10 seconds=4");
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(AtLeastLive(5), 30));
	const auto grey_after_live = [](const std::vector<SampleRecord> &r) {
		return !r.empty() && r.back().grey && count_live(r) > 0;
	};
	ASSERT_TRUE(graph.log.WaitFor(grey_after_live, 30));
	EXPECT_EQ(0, feeder.Wait(10));
	// The pin has closed its view, so the name is free while the client keeps running.
	EXPECT_TRUE(NameIsFree(KindVideo1, 5));
	ASSERT_TRUE(graph.log.WaitFor(AtLeast(graph.log.Records().size() + 5), 30));
	graph.Stop();

	const std::vector<SampleRecord> r = graph.log.Records();
	size_t last_live = r.size() - 1;
	while (r[last_live].grey)
		last_live--;
	EXPECT_EQ(r[last_live].end, r[last_live + 1].start) << "grey continues where live ended";
	for (size_t i = last_live + 1; i < r.size(); i++)
		EXPECT_TRUE(r[i].grey) << i;
}

struct HoldCase {
	const char *name;
	bool writer;
};

class HeldSample : public Streaming, public ::testing::WithParamInterface<HoldCase>
{
};

TEST_P(HeldSample, TimeLineJumpsToNow)
{
	CameraGraph graph;
	ASSERT_NO_FATAL_FAILURE(Open(graph, 0, 1280, 720));
	if (GetParam().writer)
		Feed("kind=0 size=1280x720 fps=30 slots=10 delay=5 seconds=60");
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(GetParam().writer ? AtLeastLive(10) : AtLeast(10), 30));
	const size_t held = graph.log.Records().size();
	graph.log.HoldNext(2000);
	ASSERT_TRUE(graph.log.WaitFor(AtLeast(held + 12), 30));
	graph.Stop();

	const std::vector<SampleRecord> r = graph.log.Records();
	// The held sample is the one after which the client went quiet for 2 s.
	size_t i = held;
	while (i + 1 < r.size() && r[i + 1].arrival - r[i].arrival < 15000000)
		i++;
	ASSERT_LT(i + 10, r.size());
	EXPECT_EQ(GetParam().writer, !r[i + 1].grey);
	const REFERENCE_TIME jump = r[i + 1].start - r[i].start;
	EXPECT_GT(jump, 15000000) << "the next sample starts about 2 s later";
	EXPECT_LT(jump, 100000000);
	// No burst of samples to catch up: the time line goes on at its rate.
	for (size_t k = i + 2; k < i + 10; k++) {
		const REFERENCE_TIME step = r[k].start - r[k - 1].start;
		EXPECT_GT(step, 0) << k;
		EXPECT_LT(step, 10 * kInterval) << k;
		if (!GetParam().writer)
			EXPECT_EQ(kInterval, step) << k;
	}
}

INSTANTIATE_TEST_SUITE_P(Streaming, HeldSample,
			 ::testing::Values(HoldCase{"Live", true}, HoldCase{"Grey", false}),
			 [](const ::testing::TestParamInfo<HoldCase> &info) {
				 return info.param.name;
			 });

TEST_F(Streaming, StopAndRunAgainStartsTheTimeLineAtZero)
{
	CameraGraph graph;
	ASSERT_NO_FATAL_FAILURE(Open(graph, 3, 640, 360));
	Feed("kind=3 size=1280x720 fps=30 slots=10 pattern=bars seconds=60");
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(AtLeastLive(10), 30));
	ASSERT_HRESULT_SUCCEEDED(graph.Stop());
	const size_t before = graph.log.Records().size();
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(
		[before](const std::vector<SampleRecord> &r) {
			return r.size() >= before + 10 &&
			       count_live(std::vector<SampleRecord>(r.begin() + before, r.end())) >=
				       5;
		},
		30));
	graph.Stop();
	const std::vector<SampleRecord> r = graph.log.Records();
	EXPECT_EQ(0, r[before].start);
	EXPECT_GT(r[before - 1].start, 0);
	const std::vector<uint8_t> bytes = graph.log.LastLivePicture();
	ASSERT_EQ(640u * 360 * 2, bytes.size());
	expect_bars(Yuy2Picture(bytes, 640, 360), 0, 0, 640, 360);
}

TEST_F(Streaming, FourCamerasAtOnceEachFromItsOwnRing)
{
	const YuvColour colours[4] = {{50, 90, 160}, {90, 160, 90}, {130, 200, 60}, {170, 60, 200}};
	CameraGraph graphs[4];
	for (int camera = 0; camera < 4; camera++) {
		ASSERT_NO_FATAL_FAILURE(Open(graphs[camera], camera, 640, 360));
		const YuvColour c = colours[camera];
		Feed("kind=" + std::to_string(camera) +
		     " size=1280x720 fps=30 slots=10 seconds=60" + " pattern=flat:" +
		     std::to_string(c.y) + ":" + std::to_string(c.u) + ":" + std::to_string(c.v));
	}
	for (CameraGraph &graph : graphs)
		ASSERT_HRESULT_SUCCEEDED(graph.Run());
	for (int camera = 0; camera < 4; camera++) {
		ASSERT_TRUE(graphs[camera].log.WaitFor(AtLeastLive(10), 30)) << camera;
		const std::vector<uint8_t> bytes = graphs[camera].log.LastLivePicture();
		ASSERT_EQ(640u * 360 * 2, bytes.size());
		const YuvColour centre = Yuy2Picture(bytes, 640, 360).At(320, 180);
		EXPECT_TRUE(near_colour(colours[camera], centre, 2))
			<< "camera " << camera << ": " << int(centre.y) << "," << int(centre.u)
			<< "," << int(centre.v);
	}
}

TEST_F(Streaming, KilledWriterDoesNotKeepTheNextWriterOut)
{
	// Two clients, so that each finds the dead ring still held by the other.
	CameraGraph graphs[2];
	for (CameraGraph &graph : graphs)
		ASSERT_NO_FATAL_FAILURE(Open(graph, 0, 640, 360));
	ChildProcess &dying =
		Feed("kind=0 size=1280x720 fps=30 slots=10 seconds=60 pattern=flat:60:100:200");
	for (CameraGraph &graph : graphs)
		ASSERT_HRESULT_SUCCEEDED(graph.Run());
	for (CameraGraph &graph : graphs)
		ASSERT_TRUE(graph.log.WaitFor(AtLeastLive(5), 30));
	dying.Kill();
	const size_t before[2] = {graphs[0].log.Records().size(), graphs[1].log.Records().size()};

	EXPECT_TRUE(NameIsFree(KindVideo1, 20)) << "the dead writer's ring is still held";

	// Meanwhile the clients kept getting samples, grey once the pins let go.
	for (int g = 0; g < 2; g++) {
		const std::vector<SampleRecord> r = graphs[g].log.Records();
		ASSERT_GT(r.size(), before[g] + 10);
		for (size_t i = before[g] + 1; i < r.size(); i++)
			EXPECT_LT(r[i].arrival - r[i - 1].arrival, 10000000u) << "client " << g;
		EXPECT_TRUE(r.back().grey);
	}

	Feed("kind=0 size=1280x720 fps=30 slots=10 seconds=60 pattern=flat:200:60:100");
	for (CameraGraph &graph : graphs) {
		ASSERT_TRUE(graph.log.WaitFor(
			[](const std::vector<SampleRecord> &r) {
				return !r.empty() && !r.back().grey;
			},
			30));
		Sleep(500);
		const std::vector<uint8_t> bytes = graph.log.LastLivePicture();
		ASSERT_EQ(640u * 360 * 2, bytes.size());
		EXPECT_TRUE(
			near_colour({200, 60, 100}, Yuy2Picture(bytes, 640, 360).At(320, 180), 2));
	}
}

} // namespace
