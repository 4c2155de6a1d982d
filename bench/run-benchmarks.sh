#!/usr/bin/env bash
# Runs every benchmark program of the three trees (the Windows ones under Wine) and
# compares the Windows builds' conversions with the native ones. ./tevra bench calls it
# with the Wine environment set.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
results="$top/build/bench-results"
rm -rf "$results"
mkdir -p "$results"

run() {
	local tree="$1" program="$2"
	local name
	name="$(basename "$program")"
	printf '\n== %s %s\n' "$tree" "$name"
	case "$tree" in
	native) "$program" ;;
	*) wine "$program" ;;
	esac | tee "$results/$tree-${name%.exe}.txt"
}

for program in "$top"/build/native/bin/*-bench; do
	run native "$program"
done
for tree in win64 win32; do
	for program in "$top/build/$tree/bin/"*-bench.exe; do
		run "$tree" "$program"
	done
done

# The Windows builds against the native one, conversion by conversion: sws_scale shows
# whether FFmpeg's SIMD paths made it into the Windows build, the pulls whether
# libyuv's did.
compare_trees() {
	local what="$1" goal="$2" tree conversion native windows
	printf '\n== Windows %s against native (goal: within %s x)\n' "$what" "$goal"
	for tree in win64 win32; do
		for conversion in "nv12 1080p to yuy2 1080p" "bgra 1080p to yuy2 1080p" \
			"nv12 1080p to yuy2 720p" "bgra 1080p to yuy2 720p"; do
			native=$(grep -m 1 "^$what $conversion" "$results/native-ring-bench.txt" | awk '{print $(NF-1)}')
			windows=$(grep -m 1 "^$what $conversion" "$results/$tree-ring-bench.txt" | awk '{print $(NF-1)}')
			awk -v t="$tree" -v c="$conversion" -v n="$native" -v w="$windows" \
				'BEGIN { printf "%-6s %-28s %8.3f ms vs %8.3f ms  ratio %.2f\n", t, c, w, n, w / n }'
		done
	done
}
compare_trees sws_scale 1.5
compare_trees pull 1.3
