# shellcheck shell=bash
# What the checks in .ci/checks/ share: the register of checks, what each
# needs from the machine and the set-up that provides it, the builds that
# several checks use (each made once in a run), and the small steps that
# checks are made of. .ci/run sources it from the project's root.

# The one source of the six lines: the checks compare with it or generate from it.
# shellcheck disable=SC2034
fixture=tests/fixtures/demonstration.out

# The run's scratch folder, which .ci/run makes, and the folder of the check
# that is running, $scratch/checks/NAME, where it keeps its own files.
scratch=""
here=""

# ---- The register ----------------------------------------------------------

check_names=()
declare -A check_needs=() check_what=() check_command=()

# check NAME NEEDS WHAT COMMAND [ARGUMENT...]: adds a check to the register.
# NEEDS lists, between spaces, what it needs from the machine (see
# requirement), and check:OTHER for each check that must pass first (a check
# that waits for one that failed is not run); WHAT says what it protects;
# the command passes or fails.
check() {
    local name="$1" needs="$2" what="$3"
    shift 3
    check_names+=("$name")
    check_needs[$name]="$needs"
    check_what[$name]="$what"
    printf -v "check_command[$name]" '%q ' "$@"
}

is_check() {
    [ -n "${check_what[$1]+set}" ]
}

# The checks that a check waits for: the check:OTHER words of its needs.
waits_for() {
    local token tokens
    read -ra tokens <<<"${check_needs[$1]}"
    for token in "${tokens[@]}"; do
        [[ "$token" != check:* ]] || echo "${token#check:}"
    done
}

# A check that waits on an emulator (Wine or qemu-user) runs beside the
# others, since it spends most of its time waiting.
runs_beside() {
    [[ " ${check_needs[$1]} " =~ \ (wine|arm64|armhf|preset:ci-mingw[a-z-]*|preset:ci-arm[a-z0-9]*)\  ]]
}

# Runs one check in a subshell, in its own folder, with what it prints kept
# in its log; its status is the check's. Inside, set -e does not hold (the
# caller looks at the status), so each check chains its steps with &&.
run_one() {
    here="$scratch/checks/$1"
    mkdir -p "$here"
    (eval "${check_command[$1]}") >"$here/log" 2>&1 </dev/null
}

# ---- What the checks need, and the set-up that provides it ---------------

# Debian keeps Wine's 64-bit loader and its server out of PATH.
first_of() {
    local candidate
    for candidate in "$@"; do
        if [ -x "$candidate" ]; then
            echo "$candidate"
            return
        fi
    done
    echo "$1"
}
wine="$(first_of /usr/lib/wine/wine64 "$(command -v wine64 || true)")"
wineserver="$(first_of /usr/lib/wine/wineserver /usr/lib/wine/wineserver64 "$(command -v wineserver || true)")"

need=()
wanted_locales=()
want() { command -v "$1" >/dev/null 2>&1 || [ -e "$1" ] || need+=("$2"); }
want_locale() {
    wanted_locales+=("$1")
    [[ "$1" != zh_CN.* ]] || want /usr/share/i18n/locales/zh_CN locales
}

# What one word of a check's NEEDS stands for: a tool and the Debian package
# that has it, a locale, or all that a preset builds and tests with.
requirement() {
    case "$1" in
    build)
        want cmake cmake && want make make && want ninja ninja-build && want g++ g++ &&
            want readelf binutils && want git git ;;
    # The tests run the program under these locales, and skip those rows
    # where one is missing.
    tests)
        requirement build && want /usr/include/gtest/gtest.h libgtest-dev &&
            want_locale C.UTF-8 && want_locale zh_CN.GBK ;;
    preset:dev | preset:ci-gcc | preset:ci-cxx20 | preset:ci-sanitize | preset:ci-fortify) requirement tests ;;
    preset:ci-clang) requirement tests && requirement clang ;;
    preset:ci-libcxx) requirement preset:ci-clang && requirement libcxx && requirement gtest-sources ;;
    preset:ci-lint) requirement preset:ci-clang && requirement clang-tidy && requirement cppcheck ;;
    preset:ci-mingw | preset:ci-mingw-optimised)
        requirement tests && requirement mingw && requirement wine && requirement gtest-sources ;;
    preset:ci-arm64) requirement tests && requirement arm64 && requirement gtest-sources ;;
    preset:ci-armhf) requirement tests && requirement armhf && requirement gtest-sources ;;
    clang) want clang++ clang ;;
    libcxx) want /usr/include/c++/v1 libc++-dev && want /usr/include/c++/v1 libc++abi-dev ;;
    gtest-sources) want /usr/src/googletest/CMakeLists.txt googletest ;;
    mingw) want x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix ;;
    wine) want "$wine" wine64 ;;
    arm64) want aarch64-linux-gnu-g++ g++-aarch64-linux-gnu && want qemu-aarch64 qemu-user ;;
    armhf) want arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf && want qemu-arm qemu-user ;;
    git | clang-tidy | clang-format | cppcheck | valgrind | shellcheck | yamllint) want "$1" "$1" ;;
    locale:*) want_locale "${1#locale:}" ;;
    # Another check, which .ci/run runs first; nothing on the machine.
    check:*) is_check "${1#check:}" || { echo "ci: a check waits for ${1#check:}, which is no check" >&2 && return 1; } ;;
    *)
        echo "ci: a check needs '$1', which .ci/lib.sh does not know" >&2
        return 1
        ;;
    esac
}

# What changes the machine runs as root: directly, or through sudo, which
# only CI may use without asking.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
may_change_machine() {
    [ "$(id -u)" -eq 0 ] || { [ -n "${CI:-}" ] && command -v sudo >/dev/null 2>&1; }
}

# A new machine may lack some of what the chosen checks need. CI (CI set,
# or running as root) installs it, through sudo when it is not root; on a
# developer's machine this only says what to install, and stops.
set_up_machine() {
    local name token tokens wanted charset listed
    for name in "$@"; do
        read -ra tokens <<<"${check_needs[$name]}"
        for token in "${tokens[@]}"; do
            requirement "$token" || return 1
        done
    done
    if [ ${#need[@]} -gt 0 ]; then
        mapfile -t need < <(printf '%s\n' "${need[@]}" | sort -u)
        if ! may_change_machine; then
            echo "ci: missing: ${need[*]}"
            echo "ci: install them, then run this again: sudo apt-get install ${need[*]}"
            return 1
        fi
        echo "ci: installing ${need[*]}"
        "${as_root[@]}" apt-get update -qq &&
            "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
                apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null || return 1
    fi
    # locale -a lists a locale with the name of its charset in lower case,
    # without dashes.
    [ ${#wanted_locales[@]} -gt 0 ] || return 0
    mapfile -t wanted_locales < <(printf '%s\n' "${wanted_locales[@]}" | sort -u)
    for wanted in "${wanted_locales[@]}"; do
        charset="${wanted#*.}"
        listed="${wanted%%.*}.$(tr -d - <<<"${charset,,}")"
        locale -a 2>/dev/null | grep -xF "$listed" >/dev/null && continue
        local make_it=(localedef -i "${wanted%%.*}" -f "${wanted#*.}" "$wanted")
        if ! may_change_machine; then
            echo "ci: missing: the $wanted locale"
            echo "ci: make it, then run this again: sudo ${make_it[*]}"
            return 1
        fi
        echo "ci: making the $wanted locale"
        "${as_root[@]}" "${make_it[@]}" || return 1
    done
}

# ---- Builds that checks share, each made once in a run -------------------

# Runs a command holding the run's lock of that name, so that checks side by
# side do not make the same build at once.
locked() {
    local name="$1"
    shift
    mkdir -p "$scratch/locks"
    (flock 9 && "$@") 9>"$scratch/locks/$name"
}

done_in_run() { [ -e "$scratch/done/$1" ]; }
mark_done() { mkdir -p "$scratch/done" && touch "$scratch/done/$1"; }

# A preset, configured and built (in build/PRESET) the first time a check
# asks for it in this run; a later ask finds it built.
ensure_preset() {
    locked "preset-$1" build_preset_once "$1"
}
build_preset_once() {
    done_in_run "preset-$1" ||
        { cmake --preset "$1" && cmake --build --preset "$1" && mark_done "preset-$1"; }
}

# Only configured, for a check that reads the compile commands.
ensure_configured() {
    locked "preset-$1" configure_preset_once "$1"
}
configure_preset_once() {
    done_in_run "preset-$1" || done_in_run "configured-$1" ||
        { cmake --preset "$1" && mark_done "configured-$1"; }
}

test_preset() {
    ensure_preset "$1" && ctest --preset "$1"
}

# The build that the README's first command makes, in build/plain.
ensure_plain_build() {
    locked plain build_plain_once
}
build_plain_once() {
    done_in_run plain ||
        { cmake -S . -B build/plain && CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" cmake --build build/plain &&
            mark_done plain; }
}

# A copy of the project's tree as it stands, without its builds and its
# history, made under $scratch/trees/NAME the first time a check asks for
# it, then changed by EDIT (a command run inside the copy), if one is given.
tree_of() {
    echo "$scratch/trees/$1/resume-clone"
}
ensure_tree() {
    locked "tree-$1" make_tree_once "$@"
}
make_tree_once() {
    local name="$1" tree
    tree="$(tree_of "$1")"
    shift
    done_in_run "tree-$name" && return 0
    rm -rf "$tree" && copy_tree_to "$tree" &&
        { [ $# -eq 0 ] || (cd "$tree" && "$@"); } &&
        mark_done "tree-$name"
}
copy_tree_to() {
    mkdir -p "$1" && tar -c --exclude=./build --exclude=./.git . | tar -x -C "$1"
}

# A preset of such a copy, configured and built once in a run: all of it, or
# only TARGET.
ensure_tree_built() {
    locked "tree-$1" build_tree_once "$@"
}
build_tree_once() {
    local name="$1" preset="$2" target="${3:-all}"
    done_in_run "tree-$name-$preset-all" || done_in_run "tree-$name-$preset-$target" ||
        (cd "$(tree_of "$name")" && cmake --preset "$preset" &&
            cmake --build --preset "$preset" --target "$target") &&
        mark_done "tree-$name-$preset-$target"
}

# ---- Steps that checks are made of ---------------------------------------

# Runs a built program with standard input at its end and compares what it
# printed with the expected bytes.
prints_expected() {
    local expected="$1"
    shift
    "$@" </dev/null >"$here/out" && cmp "$expected" "$here/out"
}

# One step of a check that has many: when it fails, it says which
# expectation failed and shows only the end of what the step printed.
expect() {
    local what="$1"
    shift
    if "$@" >"$here/step.log" 2>&1; then
        return 0
    fi
    echo "expected $what; it did not hold."
    if [ -s "$here/step.log" ]; then
        echo "The end of what that step printed:"
        tail -n 30 "$here/step.log" | sed 's/^/    /'
    fi
    return 1
}

fails() {
    ! "$@"
}

# Wine's server goes on writing into its prefix for a while after the last
# program ends: a check stops it before its folder is removed.
stop_wine() {
    if [ -d "$1" ]; then
        WINEPREFIX="$1" "$wineserver" -k >/dev/null 2>&1 || true
    fi
}

# ---- Steps of the READMEs' experiments -----------------------------------

# Makes the learner's edit NAME (see .ci/learner-edits.pl list) in the
# current folder, a copy of the tree.
learner_edit() {
    perl .ci/learner-edits.pl apply "$1" >/dev/null
}

# Runs a command inside the copy of the tree named $1.
in_tree() {
    (cd "$(tree_of "$1")" && "${@:2}")
}

# Runs a command that must fail, with what it prints in LOG; if it passes,
# shows the end of that.
fails_into() {
    local log="$1"
    shift
    if "$@" >"$log" 2>&1; then
        echo "it passed. The end of what it printed:"
        tail -n 20 "$log"
        return 1
    fi
}

# The lines of README.md's text block that comes after the line that
# matches $1, to find in what the experiment printed.
claimed_after() {
    awk -v after="$1" 'found && /^```text/ { inside = 1; next }
        inside && /^```/ { exit } inside { print } index($0, after) { found = 1 }' README.md
}

finds_each_line_of() {
    local claimed="$1" log="$2" line
    while IFS= read -r line; do
        # A line of dots marks where the README leaves lines out.
        [ "$line" = "..." ] && continue
        grep -F -- "$line" "$log" >/dev/null || { echo "not seen: $line"; return 1; }
    done <<<"$claimed"
}
