# The hardening that developer mode builds everything with, GCC and Clang
# (MinGW-w64 and AppleClang included), each flag only where the compiler and
# the processor take it, and MSVC's own. A plain build, without developer
# mode, gets none of this.
#
# - /sdl and /guard:cf (compiler and linker): MSVC's extra security checks
#   and Control Flow Guard.
# - -Wl,-z,relro,-z,now,-z,noexecstack: an ELF program (Linux) has its
#   relocations read-only after start, every symbol bound at start, and a
#   stack that cannot run code. MinGW-w64's linker has no -z.
# - -fstack-protector-strong: a canary on the stack of every function with
#   an array or an address taken; every target.
# - -fstack-clash-protection: a large stack allocation probes each page;
#   Linux and macOS. Not Windows, which probes every stack page itself, and
#   where MinGW-w64's GCC 12 fails on it with an internal error when it
#   optimises.
# - -fcf-protection=full: Intel CET's shadow stack and branch markers; x86
#   only.
# - -mbranch-protection=standard: AArch64's return-address signing (PAC) and
#   branch targets (BTI); 64-bit ARM only.
# - _GLIBCXX_ASSERTIONS: bounds checks in libstdc++'s containers and strings;
#   every build that uses libstdc++.
# - _FORTIFY_SOURCE=3: checked forms of the C library's memory and string
#   calls, for glibc (and MinGW-w64); it acts only in an optimised build, so
#   a Debug build does not get it. Level 3 only where an optimised compile
#   with warnings as errors takes it (glibc 2.34 and later with GCC 12 or
#   Clang); elsewhere level 2, which glibc would fall back to with a warning.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

# Each flag goes to the linker too, as a flag in CMAKE_CXX_FLAGS would:
# MinGW-w64's GCC links its stack protector's library only when told.
function(resume_clone_add_flag_if_taken flag)
    string(MAKE_C_IDENTIFIER "RESUME_CLONE_TAKES${flag}" taken)
    check_cxx_compiler_flag("${flag}" "${taken}")
    if(${taken})
        add_compile_options("${flag}")
        add_link_options("${flag}")
    endif()
endfunction()

include(CheckLinkerFlag)

if(MSVC)
    add_compile_options(/sdl /guard:cf)
    add_link_options(/guard:cf)
else()
    if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
        check_linker_flag(CXX "-Wl,-z,relro,-z,now,-z,noexecstack" RESUME_CLONE_LINKS_HARDENED)
        if(RESUME_CLONE_LINKS_HARDENED)
            add_link_options("-Wl,-z,relro,-z,now,-z,noexecstack")
        endif()
    endif()
    resume_clone_add_flag_if_taken(-fstack-protector-strong)
    if(NOT WIN32)
        resume_clone_add_flag_if_taken(-fstack-clash-protection)
    endif()
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^([xX]86_64|AMD64|amd64|i[3-6]86|x86)$")
        resume_clone_add_flag_if_taken(-fcf-protection=full)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
        resume_clone_add_flag_if_taken(-mbranch-protection=standard)
    endif()
    if(NOT APPLE)
        add_compile_definitions(_GLIBCXX_ASSERTIONS=1)
        # A distribution's compiler may define its own level already.
        set(CMAKE_REQUIRED_FLAGS "-O2 -Werror -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
        check_cxx_source_compiles("#include <cstring>\nint main() { return static_cast<int>(std::strlen(\"\")); }"
                                  RESUME_CLONE_TAKES_FORTIFY_SOURCE_3)
        unset(CMAKE_REQUIRED_FLAGS)
        if(RESUME_CLONE_TAKES_FORTIFY_SOURCE_3)
            set(fortify_level 3)
        else()
            set(fortify_level 2)
        endif()
        add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>"
                            "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=${fortify_level}>")
    endif()
endif()
