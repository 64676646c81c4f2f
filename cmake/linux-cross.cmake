# What the toolchain files for Linux on another processor share: Debian's
# cross compiler for the target named by `triple`, its libraries and headers
# under /usr/<triple>, and qemu-user (`qemu`) to run the built programs, so
# that CTest can run the tests here. The file that includes this one names
# the processor, the triple and the emulator.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A package (GoogleTest, say) is taken only from the target's own root, so
# that one built for this machine is not found and then fails to link.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L makes qemu look for the target's dynamic loader and libraries there.
find_program(RESUME_CLONE_QEMU NAMES ${qemu} NO_CMAKE_FIND_ROOT_PATH)
if(RESUME_CLONE_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${RESUME_CLONE_QEMU}" -L /usr/${triple})
endif()
