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
declare -A check_needs=() check_what=() check_command=() check_tier=() check_about=()

# check [--extra] [--about TIME] NAME NEEDS WHAT COMMAND [ARGUMENT...]: adds a
# check to the register, in one line beside the function it runs.
#   --extra     outside the core tier (bash .ci/run --core leaves it out):
#               emulators, budgets, other compilers, slow builds
#   --about     its rough time in a whole run on 15 cores, for --list
#   NEEDS       between spaces, what it needs, each a word of requirement
#               below: preset:NAME (all that the preset builds with, read
#               from CMakePresets.json), a tool, a file, a locale, pinned (its
#               expectations hold for the toolchain they were measured on
#               only), check:OTHER (a check that must pass first). The
#               driver sets the machine up from these, and nothing else.
#   WHAT        what it protects; the command passes or fails.
# A pinned check is outside the core too.
check() {
    local tier=core about="?"
    while [[ "$1" == --* ]]; do
        case "$1" in
        --extra) tier=extra && shift ;;
        --about) about="$2" && shift 2 ;;
        *) echo "ci: check $*: no option $1" >&2 && return 1 ;;
        esac
    done
    local name="$1" needs="$2" what="$3"
    shift 3
    [[ " $needs " != *" pinned "* ]] || tier=extra
    check_names+=("$name")
    check_needs[$name]="$needs"
    check_what[$name]="$what"
    check_tier[$name]="$tier"
    check_about[$name]="$about"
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

# A check whose tests run under an emulator (Wine or qemu-user) runs beside
# the others, since it spends most of its time waiting.
runs_beside() {
    local token tokens
    read -ra tokens <<<"${check_needs[$1]}"
    for token in "${tokens[@]}"; do
        case "$token" in
        preset:*) preset_needs "${token#preset:}" | grep -qx emulator && return 0 ;;
        tool:qemu-* | tool:wine*) return 0 ;;
        esac
    done
    return 1
}

# Runs one check in a subshell, in its own folder, with what it prints kept
# in its log; its status is the check's. Inside, set -e does not hold (the
# caller looks at the status), so each check chains its steps with &&.
run_one() {
    here="$scratch/checks/$1"
    mkdir -p "$here"
    (eval "${check_command[$1]}") >"$here/log" 2>&1 </dev/null
}

# What a preset needs, read from CMakePresets.json by .ci/preset-needs.pl;
# once for each preset in a run.
declare -A preset_needs_of=()
preset_needs() {
    [ -n "${preset_needs_of[$1]+set}" ] || preset_needs_of[$1]="$(perl .ci/preset-needs.pl "$1")" || return 1
    echo "${preset_needs_of[$1]}"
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

# The Debian package that has a tool, where its name is not the tool's.
declare -A package_of=(
    [c++]=g++ [clang++]=clang [ninja]=ninja-build [readelf]=binutils [nm]=binutils
    [x86_64-w64-mingw32-g++-posix]=g++-mingw-w64-x86-64-posix
    [aarch64-linux-gnu-g++]=g++-aarch64-linux-gnu [arm-linux-gnueabihf-g++]=g++-arm-linux-gnueabihf
    [dot]=graphviz [qemu-aarch64]=qemu-user [qemu-arm]=qemu-user [wine64]=wine64
    [/usr/include/gtest/gtest.h]=libgtest-dev [/usr/src/googletest/CMakeLists.txt]=googletest
    [/usr/share/i18n/locales/zh_CN]=locales
    [/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc]=fonts-noto-cjk
)

# What one check lacks, found by requirement: packages, and locales. A
# command is looked for on PATH, a file only by its absolute path: the
# project's folder cmake/ is not CMake.
need=()
wanted_locales=()
want() {
    local found="$1"
    [ "$1" != wine64 ] || found="$wine"
    if [[ "$found" == /* ]]; then
        [ -e "$found" ] || need+=("${package_of[$1]:-$1}")
    else
        command -v "$found" >/dev/null 2>&1 || need+=("${package_of[$1]:-$1}")
    fi
}
want_locale() {
    wanted_locales+=("$1")
    [[ "$1" != zh_CN.* ]] || want /usr/share/i18n/locales/zh_CN
}

# What one word of a check's NEEDS stands for.
requirement() {
    local word
    case "$1" in
    build) for word in cmake make ninja g++ readelf git; do want "$word"; done ;;
    # The tests run the program under these locales, and skip those rows
    # where one is missing.
    tests) requirement build && want /usr/include/gtest/gtest.h && want_locale C.UTF-8 && want_locale zh_CN.GBK ;;
    preset:*)
        for word in $(preset_needs "${1#preset:}"); do
            requirement "$word" || return 1
        done ;;
    tool:*) want "${1#tool:}" ;;
    file:*) want "${1#file:}" ;;
    libcxx) [ -e /usr/include/c++/v1 ] || need+=(libc++-dev libc++abi-dev) ;;
    # Clang's sanitizers: their runtime is a package of its own on Debian.
    clang-sanitizers)
        want clang++
        compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a' >/dev/null ||
            need+=(libclang-rt-14-dev) ;;
    locale:*) want_locale "${1#locale:}" ;;
    emulator | pinned | check:*) ;;
    *) echo "ci: a check needs '$1', which requirement in .ci/lib.sh does not know" >&2 && return 1 ;;
    esac
}

# The locales of wanted_locales that the machine lacks. locale -a lists a
# locale with the name of its charset in lower case, without dashes.
missing_locales() {
    local wanted charset
    for wanted in "${wanted_locales[@]}"; do
        charset="${wanted#*.}"
        locale -a 2>/dev/null | grep -qxF "${wanted%%.*}.$(tr -d - <<<"${charset,,}")" || echo "$wanted"
    done
}

# What a check lacks, one a line: package NAME or locale NAME.
lacks() {
    local token tokens
    need=() wanted_locales=()
    read -ra tokens <<<"${check_needs[$1]}"
    for token in "${tokens[@]}"; do
        requirement "$token" || return 1
    done
    [ ${#need[@]} -eq 0 ] || printf 'package %s\n' "${need[@]}"
    missing_locales | sed 's/^/locale /'
}

# The toolchain that the pinned checks' expectations were measured on (exit
# statuses of a crash, AddressSanitizer's frames, an instruction budget),
# and the one a check would use here: the system, and the compiler of its
# presets (the default one, ${CXX:-c++}, for a build without a preset).
pinned_toolchain="debian 12, GCC 12, x86_64-linux-gnu"
toolchain_of() {
    local compiler="$1" kind
    command -v "$compiler" >/dev/null 2>&1 || { echo "no $compiler"; return; }
    kind=GCC
    ! "$compiler" --version 2>/dev/null | head -n 1 | grep -qi clang || kind=Clang
    # shellcheck disable=SC1091
    echo "$(. /etc/os-release 2>/dev/null && echo "$ID $VERSION_ID"), $kind $("$compiler" -dumpversion | cut -d. -f1), $("$compiler" -dumpmachine)"
}
# Empty when a pinned check can hold here; otherwise why it is skipped.
pin_mismatch() {
    local token tokens compilers=() compiler here_is
    [[ " ${check_needs[$1]} " == *" pinned "* ]] || return 0
    read -ra tokens <<<"${check_needs[$1]}"
    for token in "${tokens[@]}"; do
        [[ "$token" != preset:* ]] || compilers+=("$(preset_needs "${token#preset:}" | sed -n '2s/^tool://p')")
    done
    [ ${#compilers[@]} -gt 0 ] || compilers=("${CXX:-c++}")
    for compiler in "${compilers[@]}"; do
        here_is="$(toolchain_of "$compiler")"
        [ "$here_is" = "$pinned_toolchain" ] ||
            { echo "its expectations were measured on $pinned_toolchain; here $compiler is $here_is" && return; }
    done
}

# A new machine may lack some of what the chosen checks need. With
# --install, or in CI (CI set), the driver installs the packages and makes
# the locales, through sudo when it is not root. Otherwise it changes
# nothing: it says what is missing and the commands that would add it, and
# the checks that lack something are not run (unable[NAME] says why).
declare -A unable=()
install_wanted=false
set_up_machine() {
    local name line packages=() locales=() wanted
    declare -A lacking=()
    for name in "$@"; do
        lacking[$name]="$(lacks "$name")" || return 1
        while read -r kind what; do
            case "$kind" in
            package) packages+=("$what") ;;
            locale) locales+=("$what") ;;
            esac
        done <<<"${lacking[$name]}"
    done
    [ ${#packages[@]} -eq 0 ] || mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)
    [ ${#locales[@]} -eq 0 ] || mapfile -t locales < <(printf '%s\n' "${locales[@]}" | sort -u)
    [ ${#packages[@]} -gt 0 ] || [ ${#locales[@]} -gt 0 ] || return 0
    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    if $install_wanted || [ -n "${CI:-}" ]; then
        if [ ${#packages[@]} -gt 0 ]; then
            echo "ci: installing ${packages[*]}"
            "${as_root[@]}" apt-get update -qq &&
                "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
                    apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null || return 1
        fi
        for wanted in "${locales[@]}"; do
            echo "ci: making the $wanted locale"
            "${as_root[@]}" localedef -i "${wanted%%.*}" -f "${wanted#*.}" "$wanted" || return 1
        done
        return 0
    fi
    echo "ci: this machine lacks what some checks need; nothing is installed without --install (or CI set):"
    [ ${#packages[@]} -eq 0 ] || echo "ci:   packages: ${packages[*]}; to add them: sudo apt-get install ${packages[*]}"
    for wanted in "${locales[@]}"; do
        echo "ci:   the $wanted locale; to make it: sudo localedef -i ${wanted%%.*} -f ${wanted#*.} $wanted"
    done
    echo "ci:   or run this again with --install"
    for name in "$@"; do
        [ -z "${lacking[$name]}" ] || unable[$name]="lacks $(tr '\n' ' ' <<<"${lacking[$name]}" | sed 's/ $//; s/package //g; s/locale \([^ ]*\)/the \1 locale/g')"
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
# A folder that another check's build writes into while this one copies
# (a build folder of its own beside build/) makes tar say "file changed as
# we read it" and end with status 1, though every file was copied whole:
# that status is no failure here.
copy_tree_to() {
    mkdir -p "$1" &&
        { tar -c --warning=no-file-changed --exclude=./build --exclude=./.git . || [ $? -eq 1 ]; } | tar -x -C "$1"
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

# ---- The tests' words, in both languages --------------------------------

# The tests' words in each language: the test command run with the
# language that the tests choose from the environment set, so that a
# maintainer's own locale changes nothing.
in_english() { env -u LC_ALL -u LC_MESSAGES -u RESUME_CLONE_LANGUAGE LANG=C.UTF-8 "$@"; }
in_chinese() { env -u LC_ALL -u LC_MESSAGES -u RESUME_CLONE_LANGUAGE LANG=zh_CN.UTF-8 "$@"; }

# The first mistake of the verdict that ends a ctest log: the line after
# CTest's list of failed tests that starts with "1. ".
first_finding() {
    awk '/^The following tests FAILED:/ { failed = 1 } failed && /^1\. / { print substr($0, 4); exit }' "$1"
}

# Records what the tests printed for a quote of the READMEs (NAME LANGUAGE
# WORDS) in the run's record, which .ci/rewrite-readme-quotes writes the
# READMEs from; with CI_RECORD_TO set, in that file too.
record_quote() {
    mkdir -p "$scratch/record" &&
        printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$scratch/record/quotes.tsv" &&
        { [ -z "${CI_RECORD_TO:-}" ] || printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$CI_RECORD_TO"; }
}

# Whether a README quotes what the tests print: both side by side when not.
quotes_what_is_printed() {
    local where="$1" quoted="$2" printed="$3"
    [ "$quoted" = "$printed" ] && return 0
    printf '%s quotes the tests as saying:\n    %s\nbut they print now:\n    %s\n' "$where" "$quoted" "${printed:-(no verdict)}"
    printf '(bash .ci/rewrite-readme-quotes --experiments writes what they print)\n'
    return 1
}
