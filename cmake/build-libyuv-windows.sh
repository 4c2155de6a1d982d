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
root=${TEVRA_CACHE:-$HOME/.cache/tevra}
mkdir -p "$root/src"

# The version comes from the local apt lists (no network), so a cached build is found
# without touching the archive, and a new Debian upload gets its own prefix.
version=$(apt-cache showsrc libyuv 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1)
if [ -z "$version" ]; then
	echo "build-libyuv-windows: apt knows no source package 'libyuv'; ./tevra setup adds" >&2
	echo "deb-src to the apt sources and runs apt-get update." >&2
	exit 1
fi
tag=${version//[^A-Za-z0-9.+-]/_}
prefix=$root/libyuv-$tag-$arch
stamp=$prefix/.complete
log=$root/libyuv-$tag-$arch.log

if [ -e "$stamp" ] && [ "$arch" != source ]; then
	echo "$prefix"
	exit 0
fi

fail() {
	echo "build-libyuv-windows: $1 failed; last lines of $log:" >&2
	tail -n 40 "$log" >&2
	exit 1
}

# Both architectures may be built at once: one of them fetches the source, the other
# waits; two builds of the same architecture must not share a build tree.
src=$root/src/libyuv-$tag
if [ "$arch" = source ]; then
	log=$root/libyuv-$tag-source.log
else
	exec 8>"$prefix.lock"
	flock 8
	if [ -e "$stamp" ]; then
		echo "$prefix"
		exit 0
	fi
fi
: >"$log"

(
	flock 9
	if [ ! -e "$src/.unpacked" ]; then
		cd "$root/src" || exit 1
		rm -rf "$src"
		apt-get source --download-only "libyuv=$version" >>"$log" 2>&1 &&
			dpkg-source -x "libyuv_${version#*:}.dsc" "$src" >>"$log" 2>&1 &&
			touch "$src/.unpacked"
	fi
) 9>"$root/src/.lock" || fail "fetching the libyuv source"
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
touch "$stamp"
echo "$prefix"
