#!/bin/bash
# Builds libyuv as a static Windows library for one architecture, from Debian's own
# libyuv source package, into the cache beside the Windows FFmpeg build:
#   bash cmake/build-libyuv-windows.sh x86_64|i686
# The last line of stdout is the install prefix (include/ and lib/libyuv.a); all build
# noise goes to a log beside it. Only the library is built: no tests, no tools.
# With `source` instead of an architecture it only unpacks the source and prints where
# (the reader's fuzzer builds it in with the sanitizer).
set -euo pipefail

arch=${1:-}
case "$arch" in
x86_64 | i686 | source) ;;
*)
	echo "usage: $0 x86_64|i686|source" >&2
	exit 2
	;;
esac

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
package=libyuv
source "$top/cmake/debian-source.sh"
prefix=$root/libyuv-$tag-$arch
log=$root/libyuv-$tag-$arch.log
src=$root/src/libyuv-$tag
if [ "$arch" = source ]; then
	log=$root/libyuv-$tag-source.log
else
	lock_build "$prefix"
fi
: >"$log"
unpack_source "$src"
if [ "$arch" = source ]; then
	echo "$src"
	exit 0
fi

# Without SSE, which i686 compilers do not assume, libyuv's row.h turns every x86 SIMD
# row off and the 32-bit DLL converts in plain C, ten times slower. Windows has needed
# SSE2 since Windows 8. A 32-bit Windows thread's stack is only 4-byte aligned, so
# functions that keep SSE values on it realign it themselves.
flags=""
[ "$arch" = i686 ] && flags="-msse2 -mstackrealign"

build=$root/build-libyuv-$tag-$arch
rm -rf "$build" "$prefix"
cmake -S "$src" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
	-DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/mingw-$arch.cmake" \
	-DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >>"$log" 2>&1 || fail "configure"
cmake --build "$build" --target yuv -j "$(nproc)" >>"$log" 2>&1 || fail "make"

mkdir -p "$prefix/lib"
cp "$build/libyuv.a" "$prefix/lib/"
cp -r "$src/include" "$prefix/include"
rm -rf "$build"
complete "$prefix"
echo "$prefix"
