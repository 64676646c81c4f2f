#!/bin/sh
# The emulator of the Windows build, through which CTest runs every test
# program, test discovery included:
#   run-under-wine.sh WINE WINESERVER PROGRAM [ARGUMENT...]
# runs the program under Wine, in the prefix that WINEPREFIX names
# (~/.wine when it is not set).
#
# Wine cannot be started many times at once in a prefix that it has not made
# yet: some of the starts fail ("wine: fixed a temporary directory error",
# "chdir to /tmp/wine-.../server-...", "could not load ..."). So the first
# start in a prefix makes it ready alone, under a lock, and waits until
# Wine's server has finished writing it; the starts that come meanwhile wait
# for the lock, and every later one finds the prefix ready. Whatever Wine
# says when it cannot start a program still reaches the test's output.
set -eu
wine=$1
wineserver=$2
shift 2

prefix=${WINEPREFIX:-$HOME/.wine}
ready="$prefix/.resume-clone-ready"
if [ ! -e "$ready" ]; then
    mkdir -p "$prefix"
    (
        flock 9
        if [ ! -e "$ready" ]; then
            "$wine" wineboot --init >&2
            "$wineserver" -w
            : >"$ready"
        fi
    ) 9>"$prefix/.resume-clone-lock"
fi
exec "$wine" "$@"
