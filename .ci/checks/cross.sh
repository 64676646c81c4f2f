# shellcheck shell=bash
# Linux on ARM, cross-built and run under qemu-user: every test, and the dev
# preset's own flags.

# shellcheck source=.ci/lib.sh
[ -n "${check_names+set}" ] || source .ci/lib.sh

# The dev preset, given Debian's cross compiler for a Linux on ARM, builds
# with the warnings and hardening that a learner's build gets there (the
# tests aside, which need a GoogleTest for ARM, and the sanitizers, which a
# cross build leaves out), and its program prints the six lines under
# qemu-user.
dev_preset_builds_for() {
    local triple="$1" qemu="$2" build="$here/dev-$1"
    cmake --preset dev -B "$build" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="${triple%%-*}" \
        -DCMAKE_CXX_COMPILER="$triple-g++" -DBUILD_TESTING=OFF &&
        cmake --build "$build" &&
        expect "the build's compile commands to carry the project's warnings" \
            grep -F -- '-Wconversion' "$build/compile_commands.json" &&
        expect "no sanitizer in a cross build" fails grep -F -- '-fsanitize' "$build/compile_commands.json" &&
        prints_expected "$fixture" "$qemu" -L "/usr/$triple" "$build/resume-clone"
}

check --extra --about "1 min" arm64 "preset:ci-arm64 preset:ci-gcc" "Linux on 64-bit ARM, cross-built: every test under qemu-aarch64" \
    test_preset_whole ci-arm64
check --extra --about "1 min" armhf "preset:ci-armhf preset:ci-gcc" "Linux on 32-bit ARM, cross-built: every test under qemu-arm" \
    test_preset_whole ci-armhf
check --extra --about "20 s" dev-flags-arm64 "build tool:aarch64-linux-gnu-g++ tool:qemu-aarch64" "the dev preset's flags build the program for 64-bit ARM, which prints the six lines" \
    dev_preset_builds_for aarch64-linux-gnu qemu-aarch64
check --extra --about "20 s" dev-flags-armhf "build tool:arm-linux-gnueabihf-g++ tool:qemu-arm" "the dev preset's flags build the program for 32-bit ARM, which prints the six lines" \
    dev_preset_builds_for arm-linux-gnueabihf qemu-arm
