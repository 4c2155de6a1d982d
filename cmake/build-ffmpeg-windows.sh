#!/bin/bash
# Builds FFmpeg for Windows, one architecture, from Debian's own ffmpeg source package,
# into a cache outside the clone:
#   bash cmake/build-ffmpeg-windows.sh x86_64|i686 [libraries|client]
# The last line of stdout is the install prefix; all build noise goes to a log beside it.
#
# libraries (the default): libavutil and libswscale as static libraries, which the
# capture devices and tools link. The prefix holds include/, lib/libavutil.a,
# lib/libswscale.a and libs.txt: the Windows system libraries a -static link against them
# needs, one name per line (taken from the installed pkg-config files, so it follows
# whatever this FFmpeg version uses; for 5.1 that is m, user32, bcrypt (av_random_bytes'
# BCryptGenRandom) and atomic).
#
# client: a static bin/ffmpeg.exe with the dshow input device and only the codecs,
# muxers and filters the capture tests drive it with; a client of the devices that
# nobody here wrote, for tests only.
set -euo pipefail

arch=${1:-}
what=${2:-libraries}
case "$arch/$what" in
x86_64/libraries | i686/libraries | x86_64/client | i686/client) ;;
*)
	echo "usage: $0 x86_64|i686 [libraries|client]" >&2
	exit 2
	;;
esac

root=${TEVRA_CACHE:-$HOME/.cache/tevra}
mkdir -p "$root/src"

# The version comes from the local apt lists (no network), so a cached build is found
# without touching the archive, and a new Debian upload gets its own prefix.
version=$(apt-cache showsrc ffmpeg 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1)
if [ -z "$version" ]; then
	echo "build-ffmpeg-windows: apt knows no source package 'ffmpeg'." >&2
	echo "Add deb-src to 'Types:' in /etc/apt/sources.list.d/debian.sources and run" >&2
	echo "apt-get update (./tevra setup does both)." >&2
	exit 1
fi
tag=${version//[^A-Za-z0-9.+-]/_}
name=ffmpeg
[ "$what" = client ] && name=ffmpeg-client
prefix=$root/$name-$tag-$arch
stamp=$prefix/.complete
log=$root/$name-$tag-$arch.log

if [ -e "$stamp" ]; then
	echo "$prefix"
	exit 0
fi

fail() {
	echo "build-ffmpeg-windows: $1 failed; last lines of $log:" >&2
	tail -n 40 "$log" >&2
	exit 1
}

# Both architectures may be built at once: one of them fetches the source, the other
# waits; two builds of the same architecture must not share a build tree.
exec 8>"$prefix.lock"
flock 8
if [ -e "$stamp" ]; then
	echo "$prefix"
	exit 0
fi
: >"$log"

# Unpacking with dpkg-source applies Debian's patches without needing the build deps.
src=$root/src/ffmpeg-$tag
(
	flock 9
	if [ ! -e "$src/.unpacked" ]; then
		cd "$root/src" || exit 1
		rm -rf "$src"
		apt-get source --download-only "ffmpeg=$version" >>"$log" 2>&1 &&
			dpkg-source -x "ffmpeg_${version#*:}.dsc" "$src" >>"$log" 2>&1 &&
			touch "$src/.unpacked"
	fi
) 9>"$root/src/.lock" || fail "fetching the ffmpeg source"

build=$root/build-$name-$tag-$arch
rm -rf "$build" "$prefix"
mkdir -p "$build"
cd "$build"

# Static, nothing autodetected from the build machine, so the result is the same on
# every machine. x86asm stays on: that is where swscale's SIMD paths live. Windows' own
# threads avoid a dependency on winpthreads.
if [ "$what" = libraries ]; then
	# Only avutil and swscale.
	components=(
		--disable-programs
		--disable-avcodec
		--disable-avformat
		--disable-avfilter
		--disable-avdevice
		--disable-swresample
		--disable-postproc
		--enable-avutil
		--enable-swscale
	)
else
	# ffmpeg.exe reading the dshow device, copying packets into framecrc and raw files
	# and shrinking the picture to a grey strip, which is all the tests ask of it.
	components=(
		--disable-ffplay
		--disable-ffprobe
		--disable-swresample
		--disable-postproc
		--enable-ffmpeg
		--enable-indev=dshow
		--enable-decoder=rawvideo
		--enable-encoder=rawvideo
		--enable-muxer=framecrc,rawvideo,pcm_s16le
		--enable-filter=scale,format
		--enable-protocol=file
	)
fi
"$src/configure" \
	--prefix="$prefix" \
	--enable-cross-compile \
	--target-os=mingw32 \
	--arch="$arch" \
	--cross-prefix="$arch-w64-mingw32-" \
	--cc="$arch-w64-mingw32-gcc-posix" \
	--pkg-config=false \
	--enable-static \
	--disable-shared \
	--disable-autodetect \
	--disable-everything \
	--disable-doc \
	--disable-network \
	"${components[@]}" \
	--enable-x86asm \
	--x86asmexe=nasm \
	--enable-w32threads \
	--extra-ldflags=-static \
	>>"$log" 2>&1 || fail "configure"
make -j"$(nproc)" >>"$log" 2>&1 || fail "make"
make install >>"$log" 2>&1 || fail "make install"

if [ "$what" = libraries ]; then
	# A static-only FFmpeg writes every system library it needs into Libs (Libs.private
	# stays empty); keep what is not FFmpeg itself, in order, once each.
	cat "$prefix"/lib/pkgconfig/libavutil.pc "$prefix"/lib/pkgconfig/libswscale.pc |
		awk '/^Libs/ { for (i = 2; i <= NF; i++) if ($i ~ /^-l/) print substr($i, 3) }' |
		awk '$0 != "avutil" && $0 != "swscale" && !seen[$0]++' >"$prefix/libs.txt"
fi

rm -rf "$build"
touch "$stamp"
echo "$prefix"
