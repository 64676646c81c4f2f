# shellcheck shell=bash
# The presets, each configured, built and tested on this machine, and what
# only one of them can show: libc++ in place of libstdc++, AddressSanitizer's
# view of the counting allocator's blocks, and _FORTIFY_SOURCE at work.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

# The README's test command, word for word; the dev build it makes is the
# one that later checks find built.
readme_test_command() {
    locked preset-dev sh -c 'cmake --preset dev && cmake --build --preset dev && ctest --preset dev' &&
        mark_done preset-dev
}

# Every test of a preset runs, as many as in ci-gcc, and at most two are
# skipped (each saying why): for the builds whose tests run under an
# emulator or another standard library. They run no sanitizer, so the
# measure is ci-gcc, which runs none either: dev's sanitized tests have a
# few of their own, and lack those of a build without AddressSanitizer.
test_preset_whole() {
    local preset="$1" gcc_count count skipped
    ensure_preset ci-gcc && test_preset "$preset" | tee "$here/$preset.log" &&
        gcc_count="$(ctest --preset ci-gcc -N | sed -n 's/^Total Tests: //p')" &&
        count="$(ctest --preset "$preset" -N | sed -n 's/^Total Tests: //p')" &&
        skipped="$(grep -c '(Skipped)$' "$here/$preset.log" || true)" &&
        echo "$preset: $count tests, $skipped skipped; ci-gcc: $gcc_count tests" &&
        [ "$count" -eq "$gcc_count" ] && [ "$skipped" -le 2 ]
}

# The libc++ build's program uses libc++, not libstdc++.
links_libcxx() {
    ensure_preset ci-libcxx && readelf -d build/ci-libcxx/resume-clone >"$here/dynamic" &&
        grep -F '[libc++.so.' "$here/dynamic" && ! grep -F '[libstdc++.so.' "$here/dynamic"
}

# The counting allocator leaves AddressSanitizer its view of every block:
# the sanitizer build's test that overruns and underruns a new[] block of
# the allocator's by one byte passes.
sanitizer_sees_past_blocks() {
    local test=CountingAllocatorDeathTest.AddressSanitizerStopsAnAccessOutsideABlock
    ensure_preset ci-sanitize && ctest --preset ci-sanitize -R "^$test\$" | tee "$here/ctest.log" &&
        grep -F "$test" "$here/ctest.log" | grep -F Passed
}

# _FORTIFY_SOURCE acts in the optimised build, and only there: the counted
# program's fprintf becomes the checked __fprintf_chk.
fortified() {
    ensure_preset ci-fortify && ensure_preset ci-gcc &&
        nm -D build/ci-fortify/tests/counted-resume-clone >"$here/fortified.syms" &&
        nm -D build/ci-gcc/tests/counted-resume-clone >"$here/plain.syms" &&
        grep -w __fprintf_chk "$here/fortified.syms" && grep -w fprintf "$here/plain.syms" &&
        ! grep -w __fprintf_chk "$here/plain.syms"
}

# A test process may start with SIGCHLD ignored (a parent that ignores it
# passes that on through exec); the tests must pass all the same.
sigchld_ignored() {
    ensure_preset ci-gcc &&
        perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV or die "cannot run $ARGV[0]: $!"' \
            build/ci-gcc/tests/demonstration_tests
}

check --about "1 min" readme-test-command "preset:dev" "the README's test command: the dev preset configured, built and tested" \
    readme_test_command
check --extra --about "20 s" gcc "preset:ci-gcc" "GCC build, warnings as errors, all tests" test_preset ci-gcc
check --extra --about "15 s" clang "preset:ci-clang" "Clang build, warnings as errors, all tests" test_preset ci-clang
check --extra --about "15 s" cxx20 "preset:ci-cxx20" "C++20 build, warnings as errors, all tests" test_preset ci-cxx20
check --extra --about "15 s" libcxx "preset:ci-libcxx preset:ci-gcc" "Clang with libc++, the standard library of macOS: every test" \
    test_preset_whole ci-libcxx
check --extra --about "1 s" libcxx-links "preset:ci-libcxx" "the libc++ build's program links libc++ and not libstdc++" links_libcxx
check --extra --about "25 s" sanitize "preset:ci-sanitize" "all tests under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer" \
    test_preset ci-sanitize
check --extra --about "1 s" sanitizer-sees-blocks "preset:ci-sanitize" \
    "with the counting allocator linked, AddressSanitizer still stops an access just outside a block" \
    sanitizer_sees_past_blocks
check --extra --about "20 s" fortify "preset:ci-fortify" "optimised GCC build (RelWithDebInfo), where _FORTIFY_SOURCE acts: all tests" \
    test_preset ci-fortify
check --extra --about "1 s" fortify-acts "preset:ci-fortify preset:ci-gcc" \
    "_FORTIFY_SOURCE makes checked calls in the optimised build, and only there" fortified
check --extra --about "2 s" sigchld-ignored "preset:ci-gcc" "the demonstration tests pass when started with SIGCHLD ignored" \
    sigchld_ignored
