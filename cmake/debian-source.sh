# What the Windows builds of Debian's source packages share, sourced by the
# build-*-windows.sh scripts once they have set `package`, the source package's name.
# Sets `root` (the cache outside the clone), `version` and `tag` (the version as a file
# name); the functions write to the caller's `log`.

root=${TEVRA_CACHE:-$HOME/.cache/tevra}
mkdir -p "$root/src"

# The version comes from the local apt lists (no network), so a cached build is found
# without touching the archive, and a new Debian upload gets its own prefix.
version=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1)
if [ -z "$version" ]; then
	echo "build-$package-windows: apt knows no source package '$package'." >&2
	echo "Add deb-src to 'Types:' in /etc/apt/sources.list.d/debian.sources and run" >&2
	echo "apt-get update (./tevra setup does both)." >&2
	exit 1
fi
tag=${version//[^A-Za-z0-9.+-]/_}

fail() {
	echo "build-$package-windows: $1 failed; last lines of $log:" >&2
	tail -n 40 "$log" >&2
	exit 1
}

# lock_build PREFIX [WHAT]: ends the script with the prefix when its build is complete
# and was made of WHAT (what the build script chose to build, e.g. its configure options:
# a prefix cached by an older script is built again). Both architectures may be built at
# once, but two builds of the same prefix must not share a build tree; the one that waited
# finds the build done.
lock_build() {
	exec 8>"$1.lock"
	flock 8
	if [ -e "$1/.complete" ] && [ "$(cat "$1/.complete")" = "${2:-}" ]; then
		echo "$1"
		exit 0
	fi
}

# complete PREFIX [WHAT]: marks the build in PREFIX complete, made of WHAT.
complete() {
	if [ -n "${2:-}" ]; then
		printf '%s\n' "$2" >"$1/.complete"
	else
		: >"$1/.complete"
	fi
}

# unpack_source DIRECTORY: the source package unpacked there once, by whichever build
# comes first while the others wait. dpkg-source applies Debian's patches without
# needing the build dependencies.
unpack_source() {
	local src=$1
	(
		flock 9
		if [ ! -e "$src/.unpacked" ]; then
			cd "$root/src" || exit 1
			rm -rf "$src"
			apt-get source --download-only "$package=$version" >>"$log" 2>&1 &&
				dpkg-source -x "${package}_${version#*:}.dsc" "$src" >>"$log" 2>&1 &&
				touch "$src/.unpacked"
		fi
	) 9>"$root/src/.lock" || fail "fetching the $package source"
}
