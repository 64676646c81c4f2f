#!/bin/sh
# The emulator of the Windows build, through which CTest runs every test
# program, test discovery included:
#   run-under-wine.sh WINE WINESERVER SETUP_LIMIT PROGRAM [ARGUMENT...]
# runs the program under Wine, in the prefix that WINEPREFIX names
# (~/.wine when it is not set). What Wine needs here that neither Wine nor
# CTest does by itself:
#
# - Address-space randomisation off. Debian's Wine starts without a
#   preloader, the part of Wine that takes Windows' fixed addresses before
#   anything else is mapped, and Linux puts the loader's heap anywhere in
#   the gigabyte above it. In about one start in a thousand the heap lies
#   over 0x7ffe0000, where Wine maps Windows' shared user data; Wine then
#   ends with status 1 before the program starts, saying only "failed to map
#   the shared user data: c0000018", and a test failed in a hundredth of a
#   second, or could not start its child (error 1359). With randomisation
#   off (setarch -R, which every program that this one starts inherits) the
#   heap stays next to the loader.
# - A new prefix made ready alone, before anything runs in it. Wine cannot
#   be started many times at once in a prefix that it has not made yet (some
#   of the starts fail: "wine: fixed a temporary directory error", "could not
#   load ..."). So the first start in a prefix runs wineboot under a lock,
#   waits until Wine's server has finished writing the prefix, and leaves a
#   mark there; starts that come meanwhile wait for the lock, and every later
#   one finds the mark. The Wine Mono and Gecko installers are kept out of
#   it, as Wine documents (WINEDLLOVERRIDES). That first start has a limit of
#   its own, SETUP_LIMIT seconds, which the tests' CMake adds to the limit of
#   whatever starts Wine first (test discovery on a fresh build, or the test
#   EmulatorIsReady); what Wine printed meanwhile is kept in the prefix and
#   shown if it fails.
# - No debugger on a crash. Wine starts its debugger, winedbg, on an
#   unhandled exception, and winedbg writes its dump (registers, a
#   backtrace, the loaded modules: 7 to 9 KB) into the crashed program's
#   standard output, where a test reads the program's lines; a test then
#   saw a changed line 7, or waited out its limit while winedbg ran. With
#   winedbg off (WINEDLLOVERRIDES), a crashed program ends at once with the
#   exception's code as its status, as on Windows without a debugger.
# - Wine's errors shown. Its err: lines are the only words of a start that
#   fails, so they are always on, whatever WINEDEBUG says (the test preset
#   turns the fixme: lines off; without WINEDEBUG, they are off too). Wine
#   writes them to the standard error of the program that CTest started,
#   which CTest shows with a failing test, for the programs that a test
#   starts as well: never into the pipes that a test reads. The first start after Wine's server has
#   stopped adds a few lines of its own, because this machine has no display
#   ("The explorer process failed to start"); they do no harm.
set -eu
wine=$1
wineserver=$2
setup_limit=$3
shift 3
machine=$(uname -m)

prefix=${WINEPREFIX:-$HOME/.wine}
ready="$prefix/.resume-clone-ready"
setup_log="$prefix/.resume-clone-setup.log"
export WINEDEBUG="${WINEDEBUG:-fixme-all},err+all"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree=;mshtml=;winedbg.exe=d"

if [ ! -e "$ready" ]; then
    mkdir -p "$prefix"
    (
        flock 9
        if [ ! -e "$ready" ]; then
            # shellcheck disable=SC2016 # the words are the inner shell's to expand
            if ! timeout "$setup_limit" sh -c 'setarch "$1" -R "$2" wineboot --init && "$3" -w' \
                sh "$machine" "$wine" "$wineserver" >"$setup_log" 2>&1; then
                "$wineserver" -k 2>/dev/null || true
                echo "run-under-wine.sh: Wine could not make the new prefix $prefix ready" \
                    "(in at most $setup_limit s). The end of what it printed ($setup_log):" >&2
                tail -n 40 "$setup_log" >&2
                exit 1
            fi
            : >"$ready"
        fi
    ) 9>"$prefix/.resume-clone-lock"
fi
exec setarch "$machine" -R "$wine" "$@"
