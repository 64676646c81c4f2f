# Cross-builds for 64-bit Linux on ARM (a Raspberry Pi with a 64-bit OS, a
# Linux VM or container on an Apple-silicon Mac) and runs it under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)
set(qemu qemu-aarch64)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
