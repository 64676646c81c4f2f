# shellcheck shell=bash
# The programs that the builds make: linked hardened, the plain build of the
# README's first command (Release, no tests, a ctest that says where the
# tests are), linked to nothing but the standard library, and installable.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

# The Linux presets link their programs hardened: relocations read-only
# after start (GNU_RELRO), every symbol bound at start (BIND_NOW), and a
# stack that cannot run code (GNU_STACK without E).
linked_hardened() {
    local program=build/ci-gcc/resume-clone
    ensure_preset ci-gcc &&
        readelf -d "$program" | grep -E '\(FLAGS\).*BIND_NOW' &&
        readelf -lW "$program" | grep -E '^ *GNU_RELRO ' &&
        readelf -lW "$program" | grep -E '^ *GNU_STACK .* RW +0x'
}

# The build that the README's first command makes: Release when no build
# type is given, with the default generator.
plain_build() {
    ensure_plain_build && grep -x 'CMAKE_BUILD_TYPE:STRING=Release' build/plain/CMakeCache.txt
}

# That build has no tests, and a plain ctest there fails instead of passing
# on none, and then prints the dev preset's command, without being asked
# for the output of failed tests. So it does in a multi-configuration build,
# as Visual Studio's generator makes, without -C.
no_tests_note='cmake --preset dev && cmake --build --preset dev && ctest --preset dev'
plain_ctest_fails() {
    ensure_plain_build &&
        (cd build/plain && ! ctest >"$here/ctest.log" 2>&1) &&
        grep -F "$no_tests_note" "$here/ctest.log" &&
        cmake -S . -B "$here/multi" -G "Ninja Multi-Config" >/dev/null &&
        (cd "$here/multi" && ! ctest >"$here/ctest-multi.log" 2>&1) &&
        ! grep -F 'not available without configuration' "$here/ctest-multi.log" &&
        grep -F "$no_tests_note" "$here/ctest-multi.log"
}

links_only_standard_library() {
    local needed
    ensure_plain_build &&
        needed="$(readelf -d build/plain/resume-clone | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')" &&
        echo "$needed" && ! grep -vE '^(libstdc\+\+|libm|libgcc_s|libc)\.so\.[0-9]+$' <<<"$needed"
}

installs() {
    ensure_plain_build && cmake --install build/plain --prefix "$here/prefix" &&
        prints_expected "$fixture" "$here/prefix/bin/resume-clone"
}

check --extra --about "1 s" hardened "preset:ci-gcc" "the Linux presets' programs are linked with RELRO, BIND_NOW and no executable stack" \
    linked_hardened
check --about "15 s" plain-release "build" "a build with no build type given is a Release build" plain_build
check --about "2 s" plain-ctest "build" "ctest in that build fails and says where the tests are" plain_ctest_fails
check --about "1 s" links-only-stdlib "build" "the program links nothing but the standard library" links_only_standard_library
check --about "1 s" installs "build" "cmake --install puts a working program into PREFIX/bin" installs
