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
