# SPDX-License-Identifier: MIT
# The clang variant's compilers (cmake/variants.cmake): this machine, clang.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
