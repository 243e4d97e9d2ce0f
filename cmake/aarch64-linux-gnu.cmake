# SPDX-License-Identifier: MIT
# Cross-builds for Linux on aarch64.
set(QUILLET_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
