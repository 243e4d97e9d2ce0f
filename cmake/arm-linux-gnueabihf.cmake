# SPDX-License-Identifier: MIT
# Cross-builds for Linux on 32-bit arm with hardware floating point.
set(QUILLET_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
