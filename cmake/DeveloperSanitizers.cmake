# AddressSanitizer (with LeakSanitizer, where it works) and
# UndefinedBehaviorSanitizer for the tests, when RESUME_CLONE_SANITIZE is on
# (the dev preset turns it on): resume_clone_sanitize(TARGET) builds a
# target with them. The program itself stays as it is, so that a learner's
# build/dev/resume-clone crashes as a plain build does; the tests run a
# sanitized twin of it. RESUME_CLONE_SANITIZER_FLAGS is empty when this
# build has no sanitizers:
#
# - GCC and Clang, on Linux (ARM included) and macOS (AppleClang): both
#   sanitizers, every error fatal, frame pointers kept for the stacks.
# - MSVC: AddressSanitizer only (it has no UndefinedBehaviorSanitizer and
#   no LeakSanitizer), and it cannot be combined with the run-time checks
#   (/RTC1) that CMake's Debug flags carry, nor with incremental linking, so
#   those go in a sanitized build.
# - A cross build (MinGW-w64 for Windows, the ARM builds under qemu-user)
#   gets none: MinGW-w64 has no sanitizer runtime, and under qemu-user
#   LeakSanitizer stops every program.
# - A compiler that cannot link a sanitized program (Clang on Debian without
#   libclang-rt-14-dev) gets none, and configuring says so.

option(RESUME_CLONE_SANITIZE "Build the tests, and the twin of the program that they run, with sanitizers" OFF)

set(RESUME_CLONE_SANITIZER_FLAGS "")
if(RESUME_CLONE_SANITIZE)
    if(CMAKE_CROSSCOMPILING)
        message(STATUS "RESUME_CLONE_SANITIZE: a cross build runs its tests without sanitizers")
    elseif(MSVC)
        set(RESUME_CLONE_SANITIZER_FLAGS /fsanitize=address)
        foreach(flags IN ITEMS CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_DEBUG)
            string(REGEX REPLACE "(^| )/RTC[1csu]*" "" ${flags} "${${flags}}")
            set(${flags} "${${flags}}")
        endforeach()
        string(REPLACE "/INCREMENTAL" "/INCREMENTAL:NO" CMAKE_EXE_LINKER_FLAGS_DEBUG "${CMAKE_EXE_LINKER_FLAGS_DEBUG}")
    else()
        include(CheckCXXSourceCompiles)
        set(flags -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all -fno-omit-frame-pointer)
        list(JOIN flags " " CMAKE_REQUIRED_FLAGS)
        set(CMAKE_REQUIRED_LINK_OPTIONS ${flags})
        check_cxx_source_compiles("int main() { return 0; }" RESUME_CLONE_LINKS_SANITIZED)
        unset(CMAKE_REQUIRED_FLAGS)
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
        if(RESUME_CLONE_LINKS_SANITIZED)
            set(RESUME_CLONE_SANITIZER_FLAGS ${flags})
        else()
            message(WARNING "RESUME_CLONE_SANITIZE: ${CMAKE_CXX_COMPILER} cannot link a sanitized program, so the "
                            "tests run without sanitizers. On Debian or Ubuntu, Clang needs its sanitizer runtime: "
                            "sudo apt-get install libclang-rt-dev")
        endif()
    endif()
endif()

function(resume_clone_sanitize target)
    if(RESUME_CLONE_SANITIZER_FLAGS)
        target_compile_options(${target} PRIVATE ${RESUME_CLONE_SANITIZER_FLAGS})
        # A local variable never set holds a pattern of its own (0xfe... with
        # GCC, 0xaa... with Clang) rather than what the stack held before, so
        # that a pointer never set is seen and named as such.
        if(NOT MSVC)
            target_compile_options(${target} PRIVATE -ftrivial-auto-var-init=pattern)
        endif()
        target_link_options(${target} PRIVATE ${RESUME_CLONE_SANITIZER_FLAGS})
        if(MSVC)
            target_link_options(${target} PRIVATE /INCREMENTAL:NO)
        endif()
    endif()
endfunction()
