# Cross-builds for 32-bit Linux on ARM with hardware floating point (a
# Raspberry Pi with a 32-bit OS) and runs it under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(triple arm-linux-gnueabihf)
set(qemu qemu-arm)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
