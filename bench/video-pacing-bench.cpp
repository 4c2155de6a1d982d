// Pacing of a camera through Wine's real graph for ten seconds: a 30 fps writer in its
// own process stamps each frame's picture with its device clock, and the client side
// records when each sample arrives. Reported: the spacing of sample start times and of
// deliveries (median and 99th percentile, and as ratios to the frame interval), and the
// latency from a frame's push to its delivery with the ring's delay at 0.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "bench-timer.h"
#include "camera-graph.h"
#include "device-clock.h"
#include "child-process.h"
#include "ready-ring.h"
#include "ring-layout.h"
#include "test-cameras.h"
#include "test-pattern.h"
#include "yuy2-picture.h"

namespace
{

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kIntervalMs = 1000.0 / 30;
constexpr double kSeconds = 10;

double percentile(std::vector<double> values, double p)
{
	std::sort(values.begin(), values.end());
	return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void report(const char *name, const std::vector<double> &ms)
{
	char line[80];
	snprintf(line, sizeof(line), "%s median", name);
	report_time(line, percentile(ms, 0.5) / 1000);
	snprintf(line, sizeof(line), "%s p99", name);
	report_time(line, percentile(ms, 0.99) / 1000);
}

// Ten seconds of live samples through the graph; false when it could not run.
bool measure(bool with_clock)
{
	std::vector<double> starts, arrivals, latencies;
	std::mutex lock;
	{
		IBaseFilter *camera = create_camera(0);
		CameraGraph graph;
		graph.Build(camera);
		camera->Release();
		CMediaType type;
		make_video_type(&type, kWidth, kHeight, 333333, kWidth * kHeight * 2);
		graph.StreamConfig()->SetFormat(&type);
		if (FAILED(graph.Render()) || (!with_clock && FAILED(graph.RemoveClock())) ||
		    FAILED(graph.Run())) {
			fprintf(stderr, "cannot run the graph\n");
			return false;
		}
		// A second to settle, then ten seconds of live samples.
		Sleep(1000);
		const uint64_t until = clock_elapsed(0) + uint64_t(kSeconds * 1e7);
		graph.log.Inspect([&](const BYTE *data, long length, const SampleRecord &record) {
			if (record.grey || length < kWidth * kHeight * 2 || record.arrival > until)
				return;
			std::lock_guard<std::mutex> guard(lock);
			starts.push_back(double(record.start) / 1e4);
			arrivals.push_back(double(record.arrival) / 1e4);
			const std::vector<uint8_t> bytes(data, data + size_t(kWidth) * kHeight * 2);
			const uint32_t age = uint32_t(record.arrival) -
					     Yuy2Picture(bytes, kWidth, kHeight).ClockStamp();
			latencies.push_back(double(age) / 1e4);
		});
		Sleep(DWORD(kSeconds * 1000) + 500);
		graph.log.Inspect(nullptr);
		graph.Stop();
	}
	if (starts.size() < 10) {
		fprintf(stderr, "only %zu live samples\n", starts.size());
		return false;
	}
	std::vector<double> start_steps, arrival_steps;
	for (size_t i = 1; i < starts.size(); i++) {
		start_steps.push_back(starts[i] - starts[i - 1]);
		arrival_steps.push_back(arrivals[i] - arrivals[i - 1]);
	}
	const char *graph_kind = with_clock ? "clock" : "no clock";
	char name[80];
	printf("-- graph with %s\n",
	       with_clock ? "the default reference clock" : "no reference clock");
	snprintf(name, sizeof(name), "live samples in 10 s (%s)", graph_kind);
	printf("%-40s %10zu    (expected: %.0f)\n", name, starts.size(), kSeconds * 30);
	report("start spacing", start_steps);
	report("delivery spacing", arrival_steps);
	report("push to delivery", latencies);
	report_ratio("start spacing median/interval", percentile(start_steps, 0.5) / kIntervalMs,
		     "about 1");
	report_ratio("delivery spacing p99/interval", percentile(arrival_steps, 0.99) / kIntervalMs,
		     "below 2");
	return true;
}

} // namespace

int main()
{
	CoInitialize(nullptr);
	ChildProcess feeder(command_line(
		FEEDER_PATH,
		"kind=0 size=1280x720 fps=30 slots=10 delay=0 pattern=clock seconds=40"));
	if (!wait_for_ready_ring(KindVideo1, 20)) {
		fprintf(stderr, "the writer did not start\n");
		return 1;
	}
	const bool ok = measure(true) && measure(false);
	CoUninitialize();
	return ok ? 0 : 1;
}
