# shellcheck shell=bash
# Windows, cross-built with MinGW-w64 and run under Wine: every test, the
# program's CR LF lines, and a Chinese-language Windows's folders and code
# pages. Each check has a new Wine prefix of its own.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

# Every test, built with MinGW-w64 and run under Wine in a new prefix; then
# the program itself, whose lines Windows text mode ends with CR LF.
windows_build_and_tests() {
    local prefix="$here/wine" status
    mkdir -p "$prefix" && ensure_preset ci-mingw &&
        WINEPREFIX="$prefix" ctest --preset ci-mingw &&
        sed 's/$/\r/' "$fixture" >"$here/windows.out" &&
        WINEPREFIX="$prefix" WINEDEBUG=-all \
            prints_expected "$here/windows.out" "$wine" build/ci-mingw/resume-clone.exe
    status=$?
    stop_wine "$prefix"
    return "$status"
}

# The same, optimised, as a Chinese-language Windows has it: the tree (as it
# stands, without its builds) under folders named in Chinese, and a new Wine
# prefix, with every run under a Chinese locale. Each folder's name has an
# odd number of Chinese characters, whose UTF-8 bytes are not valid text in
# code page 936, as Windows' own name for a new folder has. Wine takes the
# ANSI and OEM code pages from each run's locale, so the registry says 936
# after these runs.
chinese_windows_build_and_tests() {
    local tree="$here/张三的文档/新建文件夹/resume-clone" prefix="$here/wine-zh" locale=zh_CN.UTF-8 status
    mkdir -p "$prefix" && copy_tree_to "$tree" &&
        (cd "$tree" && export LANG="$locale" LC_ALL="$locale" WINEPREFIX="$prefix" &&
            cmake --preset ci-mingw-optimised && cmake --build --preset ci-mingw-optimised &&
            ctest --preset ci-mingw-optimised) &&
        grep -x '"ACP"="936"' "$prefix/system.reg" &&
        grep -x '"OEMCP"="936"' "$prefix/system.reg"
    status=$?
    stop_wine "$prefix"
    return "$status"
}

check --extra --about "75 s" windows "preset:ci-mingw" "Windows build: every test passes under Wine, and the program prints the six lines with CR LF" \
    windows_build_and_tests
check --extra --about "75 s" windows-chinese "preset:ci-mingw-optimised locale:zh_CN.UTF-8" \
    "optimised Windows build from folders named in Chinese, under code page 936: every test passes" \
    chinese_windows_build_and_tests

# Each ownership mistake of README.md's table, made on a copy of the tree,
# built with MinGW-w64 and tested under Wine, in English: the tests fail, and
# their verdict's first mistake names its kind and a test that met it (a
# build without sanitizers says no line). No crash puts a debugger's dump
# in the output, and no test waits out its time limit because of one. What
# the verdict says is recorded, as the experiments record the Linux words.
windows_mistakes() {
    local name prefix="$here/wine" wrong=() status
    mkdir -p "$prefix" && ensure_tree mistakes-windows &&
        expect "the Windows tree of the learner's edits to configure" \
            in_tree mistakes-windows cmake --preset ci-mingw >"$here/configure.log" || return 1
    for name in $(mistake_names); do
        WINEPREFIX="$prefix" with_edit_in mistakes-windows "$name" one_windows_mistake "$name" ||
            wrong+=("$(mistake_words "$name")")
    done
    stop_wine "$prefix"
    [ ${#wrong[@]} -gt 0 ] || return 0
    printf 'under Wine, not told as a Windows learner should be told: %s\n' "${wrong[@]}"
    false
}
one_windows_mistake() {
    local name="$1" log="$here/$1.log" first
    echo "the mistake: $(mistake_words "$name")"
    expect "the Windows tree with the mistake to build" in_tree mistakes-windows cmake --build --preset ci-mingw \
        >"$here/$name.build" || return 1
    expect "the test command to fail under Wine" fails_into "$log" in_tree mistakes-windows in_english ctest --preset ci-mingw ||
        return 1
    first="$(first_finding "$log")"
    record_quote "$name" en-mingw "$first"
    echo "the verdict's first mistake: ${first:-(none)}"
    expect "a verdict whose first mistake names the tests that met it" \
        grep -qE '^   met in [0-9]+ test' "$log" &&
        expect "the first mistake to name its kind" [ -n "$first" ] &&
        expect "no debugger's dump in any output" fails grep -qE 'Unhandled exception:|Register dump:|^Backtrace:' "$log" &&
        expect "no test waiting out its time limit" fails grep -qE '\*\*\*Timeout|still running after' "$log"
}
check --extra --about "4 min" windows-mistakes "preset:ci-mingw check:learner-edits" \
    "each ownership mistake of README.md's table, under Wine: the verdict names its kind and the tests, with no debugger dump and no test timed out" \
    windows_mistakes
