# SPDX-License-Identifier: MIT
# Cross-builds for Linux on s390x, which is big-endian.
set(QUILLET_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
