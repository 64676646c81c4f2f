# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# flavour), linked statically so that each .exe stands alone, and runs the
# built programs under Wine, so that CTest can run the tests here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A package (GoogleTest, say) is taken only from the target's own root, so
# that one built for this machine is not found and then fails to link.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian keeps the 64-bit loader and Wine's server out of PATH. The programs
# run under Wine through a script that first makes a new prefix ready, so
# that CTest may start many of them at once in any prefix. Making one ready
# takes seconds, or minutes on a loaded machine, and has a limit of its own,
# which the tests' CMake adds to the limits of whatever starts Wine first.
find_program(RESUME_CLONE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(RESUME_CLONE_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
set(RESUME_CLONE_EMULATOR_SETUP_LIMIT 600)
if(RESUME_CLONE_WINE AND RESUME_CLONE_WINESERVER)
    set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh "${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh" "${RESUME_CLONE_WINE}"
                                      "${RESUME_CLONE_WINESERVER}" ${RESUME_CLONE_EMULATOR_SETUP_LIMIT})
endif()
