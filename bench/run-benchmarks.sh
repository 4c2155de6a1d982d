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
	local tree="$1" program="$2" output="$3"
	printf '\n== %s %s\n' "$tree" "$(basename "$program")"
	case "$tree" in
	native) "$program" ;;
	*) wine "$program" ;;
	esac | tee "$output"
}

# The ring bench of a tree.
ring_bench() {
	case "$1" in
	native) echo "$top/build/native/bin/ring-bench" ;;
	*) echo "$top/build/$1/bin/ring-bench.exe" ;;
	esac
}

for program in "$top"/build/native/bin/*-bench; do
	name="$(basename "$program")"
	[ "$name" = ring-bench ] || run native "$program" "$results/native-$name.txt"
done
for tree in win64 win32; do
	for program in "$top/build/$tree/bin/"*-bench.exe; do
		name="$(basename "$program" .exe)"
		[ "$name" = ring-bench ] || run "$tree" "$program" "$results/$tree-$name.txt"
	done
done

# The ring bench, whose times the trees are compared by, runs in rounds with the trees
# taking turns, so that the machine's changing load meets all three alike; each
# conversion is compared by the median of its rounds.
rounds=3
for round in $(seq "$rounds"); do
	for tree in native win64 win32; do
		run "$tree" "$(ring_bench "$tree")" "$results/$tree-ring-bench-$round.txt"
	done
done

# The median over the rounds of one tree's time for `what conversion`.
median_time() {
	local tree="$1" line="$2" round
	for round in $(seq "$rounds"); do
		grep -m 1 "^$line" "$results/$tree-ring-bench-$round.txt" | awk '{print $(NF-1)}'
	done | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# The Windows builds against the native one, conversion by conversion: sws_scale shows
# whether FFmpeg's SIMD paths made it into the Windows build, the pulls whether
# libyuv's and our own did.
compare_trees() {
	local what="$1" goal="$2" tree conversion native windows
	shift 2
	printf '\n== Windows %s against native, medians of %d rounds (goal: within %s x)\n' \
		"$what" "$rounds" "$goal"
	for tree in win64 win32; do
		for conversion in "$@"; do
			native=$(median_time native "$what $conversion")
			windows=$(median_time "$tree" "$what $conversion")
			awk -v t="$tree" -v c="$conversion" -v n="$native" -v w="$windows" \
				'BEGIN { printf "%-6s %-28s %8.3f ms vs %8.3f ms  ratio %.2f\n", t, c, w, n, w / n }'
		done
	done
}
yuy2=("nv12 1080p to yuy2 1080p" "bgra 1080p to yuy2 1080p" "nv12 1080p to yuy2 720p"
	"bgra 1080p to yuy2 720p")
compare_trees sws_scale 1.5 "${yuy2[@]}"
compare_trees pull 1.3 "${yuy2[@]}" "nv12 1080p to nv12 1080p" "nv12 1080p to i420 1080p" \
	"nv12 1080p to i420 720p"
