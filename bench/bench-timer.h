// A small timing harness that runs the same way natively and under Wine: the median
// of several rounds, each long enough to be measured well. Results are only ever
// compared with a baseline measured in the same run.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

struct Timings {
	double baseline; // seconds per call
	double measured;
};

// Seconds per call of `baseline` and of `measured`: the median of nine rounds each,
// the two taking turns so that a change in the machine's speed meets both alike.
inline Timings time_side_by_side(const std::function<void()> &baseline,
				 const std::function<void()> &measured)
{
	using clock = std::chrono::steady_clock;
	int calls = 1;
	for (;;) {
		const auto start = clock::now();
		for (int i = 0; i < calls; i++)
			baseline();
		if (clock::now() - start > std::chrono::milliseconds(40))
			break;
		calls *= 2;
	}
	auto round = [calls](const std::function<void()> &work) {
		const auto start = clock::now();
		for (int i = 0; i < calls; i++)
			work();
		return std::chrono::duration<double>(clock::now() - start).count() / calls;
	};
	std::vector<double> a, b;
	round(measured); // warm-up
	for (int r = 0; r < 9; r++) {
		a.push_back(round(baseline));
		b.push_back(round(measured));
	}
	std::sort(a.begin(), a.end());
	std::sort(b.begin(), b.end());
	return {a[a.size() / 2], b[b.size() / 2]};
}

// One result line: "name  milliseconds", parsed by bench/run-benchmarks.sh.
inline void report_time(const char *name, double seconds)
{
	printf("%-40s %10.4f ms\n", name, seconds * 1000);
}

inline void report_ratio(const char *name, double ratio, const char *goal)
{
	printf("%-40s %10.3f    (goal: %s)\n", name, ratio, goal);
}
