#!/bin/bash
# Builds Jansson as a static Windows library for one architecture, from Debian's own
# jansson source package, into the cache beside the Windows FFmpeg build:
#   bash cmake/build-jansson-windows.sh x86_64|i686
# The last line of stdout is the install prefix (include/ and lib/libjansson.a); all
# build noise goes to a log beside it. The Windows libobs build links it: Debian has no
# MinGW build of Jansson.
set -euo pipefail

arch=${1:-}
case "$arch" in
x86_64 | i686) ;;
*)
	echo "usage: $0 x86_64|i686" >&2
	exit 2
	;;
esac

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
package=jansson
source "$top/cmake/debian-source.sh"
prefix=$root/jansson-$tag-$arch
log=$root/jansson-$tag-$arch.log
lock_build "$prefix"
: >"$log"
src=$root/src/jansson-$tag
unpack_source "$src"

build=$root/build-jansson-$tag-$arch
rm -rf "$build" "$prefix"
cmake -S "$src" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
	-DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/mingw-$arch.cmake" \
	-DCMAKE_INSTALL_PREFIX="$prefix" \
	-DJANSSON_EXAMPLES=OFF -DJANSSON_WITHOUT_TESTS=ON -DJANSSON_BUILD_DOCS=OFF \
	>>"$log" 2>&1 || fail "configure"
cmake --build "$build" --target install -j "$(nproc)" >>"$log" 2>&1 || fail "make"

rm -rf "$build"
complete "$prefix"
echo "$prefix"
