#!/usr/bin/env bash
# Runs a Windows program in a new Wine prefix of its own, as on a machine that never had
# Tevra, with the portable package unpacked into C:\Tevra portable\ as a user would
# unpack it. The prefix's server lasts the run and ends with it; a prefix whose program
# passed is removed, because each takes more than a gigabyte.
# Usage: run-in-fresh-prefix.sh PREFIX win64|win32 PORTABLE_ZIP PROGRAM [ARGUMENTS...]
set -u
prefix="$1" arch="$2" zip="$3"
shift 3
# No sound driver: the devices do not need one, and without it the clients do not fill
# the log with complaints about the missing sound card.
export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv="
rm -rf "$prefix"
mkdir -p "$prefix"
# The server and Wine's services start here, away from ctest's output pipes: started by
# the program they would keep ctest waiting after it ended (see ./tevra). Should this
# script be killed before it ends the server, the server still ends a minute after its
# last program.
wineserver -p60 || exit 1
trap 'wineserver -k 2>/dev/null' EXIT
if ! wineboot -i </dev/null >/dev/null 2>&1; then
	echo "could not create the Wine prefix $prefix" >&2
	exit 1
fi
if [ -f "$zip" ]; then
	python3 -m zipfile -e "$zip" "$prefix/drive_c/Tevra portable" || exit 1
fi
wine "$@"
status=$?
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
[ "$status" -ne 0 ] || rm -rf "$prefix"
exit "$status"
