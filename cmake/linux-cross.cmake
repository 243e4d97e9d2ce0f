# SPDX-License-Identifier: MIT
# Cross-builds for another Linux with Debian's cross compilers: include it
# from a file that sets QUILLET_TRIPLET (such as aarch64-linux-gnu) and
# CMAKE_SYSTEM_PROCESSOR (the name the release archives carry).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUILLET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLET_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
