// Pacing of a camera through Wine's real graph: for each common host rate, a writer in
// its own process stamps each frame's picture with its device clock, and a client that
// asked for the writer's own rate records for ten seconds when each sample arrives, with
// the graph's default reference clock and without one. Reported: the delivered rate
// against the writer's (goal: at least 0.99), the spacing of sample start times and of
// deliveries, and the latency from a frame's push to its delivery with the ring's delay
// at 0, against one frame interval and 5 ms (a reader gets a frame once the writer has
// completed the next one).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "bench-timer.h"
#include "camera-graph.h"
#include "child-process.h"
#include "device-clock.h"
#include "ready-ring.h"
#include "ring-layout.h"
#include "test-cameras.h"
#include "yuy2-picture.h"

namespace
{

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kSeconds = 10;

double percentile(std::vector<double> values, double p)
{
	std::sort(values.begin(), values.end());
	return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

struct Pacing {
	double delivered_per_second = 0;
	double start_spacing_ms = 0; // median
	double delivery_spacing_p99_ms = 0;
	double latency_ms = 0; // median, push to delivery
};

// Ten seconds of live samples through the graph, from a writer already running at the
// rate the client asked for; false when it could not run.
bool measure(REFERENCE_TIME interval, bool with_clock, Pacing *result)
{
	std::vector<double> starts, arrivals, latencies;
	std::mutex lock;
	{
		IBaseFilter *camera = create_camera(0);
		CameraGraph graph;
		graph.Build(camera);
		camera->Release();
		CMediaType type;
		make_video_type(&type, kWidth, kHeight, interval, kWidth * kHeight * 2);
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
			const std::vector<uint8_t> bytes(data, data + size_t(kWidth) * kHeight * 2);
			const uint32_t age = uint32_t(record.arrival) -
					     Yuy2Picture(bytes, kWidth, kHeight).ClockStamp();
			std::lock_guard<std::mutex> guard(lock);
			starts.push_back(double(record.start) / 1e4);
			arrivals.push_back(double(record.arrival) / 1e4);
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
	result->delivered_per_second = double(starts.size()) / kSeconds;
	result->start_spacing_ms = percentile(start_steps, 0.5);
	result->delivery_spacing_p99_ms = percentile(arrival_steps, 0.99);
	result->latency_ms = percentile(latencies, 0.5);
	return true;
}

} // namespace

int main()
{
	CoInitialize(nullptr);
	bool ok = true;
	for (const char *rate : {"24", "25", "30", "50", "59.94", "60"}) {
		const double fps = atof(rate);
		const REFERENCE_TIME interval = REFERENCE_TIME(1e9 / fps) / 100;
		const double interval_ms = double(interval) / 1e4;
		ChildProcess feeder(command_line(
			FEEDER_PATH, std::string("kind=0 size=1280x720 slots=10 delay=0 "
						 "pattern=clock seconds=60 fps=") +
					     rate));
		if (!wait_for_ready_ring(KindVideo1, 20)) {
			fprintf(stderr, "the writer did not start\n");
			return 1;
		}
		for (bool with_clock : {true, false}) {
			Pacing p;
			if (!measure(interval, with_clock, &p)) {
				ok = false;
				continue;
			}
			char name[80];
			printf("-- %s fps, %s\n", rate,
			       with_clock ? "the default reference clock" : "no reference clock");
			snprintf(name, sizeof(name), "delivered/writer rate %s fps%s", rate,
				 with_clock ? "" : " no clock");
			report_ratio(name, p.delivered_per_second / fps, ">= 0.99");
			snprintf(name, sizeof(name), "start spacing median/interval %s", rate);
			report_ratio(name, p.start_spacing_ms / interval_ms, "1");
			snprintf(name, sizeof(name), "delivery spacing p99/interval %s", rate);
			report_ratio(name, p.delivery_spacing_p99_ms / interval_ms, "below 2");
			if (with_clock) {
				snprintf(name, sizeof(name), "push to delivery %s fps", rate);
				report_time(name, p.latency_ms / 1000);
				snprintf(name, sizeof(name), "push to delivery/(frame + 5 ms) %s",
					 rate);
				report_ratio(name, p.latency_ms / (interval_ms + 5), "<= 1");
			}
		}
		feeder.Kill();
	}
	CoUninitialize();
	return ok ? 0 : 1;
}
