# shellcheck shell=bash
# What the analysers and formatters say of the code: clang-tidy and
# cppcheck, clang-format, valid UTF-8, shellcheck and yamllint.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

formatted() {
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}

# MSVC reads the sources as UTF-8 (CMakeLists.txt gives it /utf-8), so each
# of them must be.
sources_are_utf8() {
    local file count=0
    git ls-files -z '*.cpp' '*.h' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' >"$here/sources" || return 1
    while IFS= read -r -d '' file; do
        iconv -f UTF-8 -t UTF-8 "$file" >/dev/null || { echo "not UTF-8: $file"; return 1; }
        count=$((count + 1))
    done <"$here/sources"
    echo "$count files are UTF-8" && [ "$count" -gt 0 ]
}

# The C++ files that the Linux builds do not compile: the Windows halves of
# the tests' support (tests/support/*Windows.cpp), read with the MinGW
# build's flags and C++ headers (clang brings its own compiler headers), and
# the cost baseline, with the header of lines it is given. Those flags are GCC's: clang takes
# -fstack-clash-protection for no Windows target, since Windows probes every
# stack page itself, so it is told not to warn about it.
rest_lint_clean() {
    local -a headers
    ensure_configured ci-mingw &&
        mapfile -t headers < <(x86_64-w64-mingw32-g++-posix -E -x c++ -v - </dev/null 2>&1 |
            sed -n '/#include <...> search starts here/,/End of search list/s/^ \(\/.*\/c++.*\)$/--extra-arg=-isystem\1/p') &&
        [ ${#headers[@]} -gt 0 ] &&
        clang-tidy --quiet -p build/ci-mingw "${headers[@]}" \
            --extra-arg=-Wno-unused-command-line-argument tests/support/*Windows.cpp &&
        write_lines_header "$here" &&
        clang-tidy --quiet .ci/cost-baseline.cpp -- -std=c++17 -I "$here"
}

# The project's C++ files as the dev build compiles them, sanitizers on:
# clang-tidy reads the branches that only a sanitized build has (the
# sanitizers' callbacks, the allocator's words under AddressSanitizer),
# which the lint preset's plain build leaves out. The dev build's compiler
# is GCC, whose warning options clang may not know.
sanitized_lint_clean() {
    ensure_configured dev &&
        perl -MJSON::PP -e 'local $/; my %seen; for (@{ decode_json(<STDIN>) }) {
                print "$_->{file}\n" if index($_->{file}, "/build/") < 0 && !$seen{$_->{file}}++ }' \
            <build/dev/compile_commands.json >"$here/files" &&
        [ -s "$here/files" ] &&
        xargs -P "$(nproc)" -n 2 clang-tidy --quiet -p build/dev --extra-arg=-Wno-unknown-warning-option \
            --extra-arg=-Wno-unused-command-line-argument <"$here/files"
}

# Every shell file of CI, each with what it sources.
shell_files_clean() {
    shellcheck -x .ci/run .ci/lib.sh .ci/checks/*.sh .ci/render-pictures cmake/run-under-wine.sh
}

check --about "1 min" lint "preset:ci-lint" "clang-tidy and cppcheck find nothing in the program, the model and the tests" \
    ensure_preset ci-lint
check --about "30 s" lint-sanitized "preset:dev tool:clang-tidy" \
    "clang-tidy finds nothing in the project's files as the dev build compiles them, with sanitizers" sanitized_lint_clean
check --about "1 s" format "tool:clang-format tool:git" "every C++ file is formatted as .clang-format says" formatted
check --about "1 s" utf8 "tool:git" "every C++ source and CMake file is valid UTF-8" sources_are_utf8
check --extra --about "20 s" lint-windows-and-baseline \
    "tests tool:x86_64-w64-mingw32-g++-posix file:/usr/src/googletest/CMakeLists.txt tool:clang-tidy" \
    "clang-tidy finds nothing in the Windows-only code and the cost baseline" rest_lint_clean
check --about "5 s" shellcheck "tool:shellcheck" "shellcheck finds nothing in .ci/run, .ci/lib.sh, .ci/checks/, .ci/render-pictures and cmake/run-under-wine.sh" \
    shell_files_clean
check --about "1 s" yamllint "tool:yamllint" "the hosted CI workflow is valid YAML" yamllint -d relaxed .github/workflows/ci.yml
