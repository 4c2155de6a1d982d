#!/usr/bin/env bash
# Runs every benchmark program of the three trees (the Windows ones under Wine) and
# compares the Windows build's sws_scale with the native one, which shows whether the
# SIMD paths made it into the Windows FFmpeg build. ./tevra bench calls it with the
# Wine environment set.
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

printf '\n== Windows sws_scale against native (goal: within 1.5 x)\n'
for tree in win64 win32; do
	for conversion in "nv12 1080p to yuy2 720p" "bgra 1080p to yuy2 720p"; do
		native=$(grep "^sws_scale $conversion" "$results/native-ring-bench.txt" | awk '{print $(NF-1)}')
		windows=$(grep "^sws_scale $conversion" "$results/$tree-ring-bench.txt" | awk '{print $(NF-1)}')
		awk -v t="$tree" -v c="$conversion" -v n="$native" -v w="$windows" \
			'BEGIN { printf "%-6s %-28s %8.3f ms vs %8.3f ms  ratio %.2f\n", t, c, w, n, w / n }'
	done
done
