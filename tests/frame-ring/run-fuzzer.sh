#!/usr/bin/env bash
# Builds the reader's fuzz target with clang's libFuzzer and the address sanitizer and
# runs it on the corpus in fuzz-corpus/ (new finds are merged back into it).
# usage: tests/frame-ring/run-fuzzer.sh [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$here/../.."
build="$top/build/fuzz"
seconds="${1:-60}"

mkdir -p "$build"
ring="$top/src/frame-ring"
# libyuv is built in from Debian's source with the sanitizer and its plain C rows: the
# sanitizer cannot look into the SIMD rows' assembly, and the C rows read and write the
# same lines and columns.
yuv="$(bash "$top/cmake/build-libyuv-windows.sh" source | tail -n 1)"
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -DLIBYUV_DISABLE_X86 \
	-I"$ring" -I"$yuv/include" \
	"$here/ring-reader-fuzz.cpp" "$ring/ring-reader.cpp" "$ring/frame-convert.cpp" \
	"$ring/line-blend.cpp" "$ring/line-filter.cpp" "$ring/ring-layout.cpp" \
	"$ring/device-clock.cpp" "$ring/shared-memory-posix.cpp" \
	"$yuv"/source/*.cc \
	$(pkg-config --cflags --libs libswscale libavutil) -o "$build/ring-reader-fuzz"

mkdir -p "$build/corpus"
"$build/ring-reader-fuzz" -max_total_time="$seconds" -max_len=16384 \
	"$build/corpus" "$here/fuzz-corpus"
"$build/ring-reader-fuzz" -merge=1 "$here/fuzz-corpus" "$build/corpus"
