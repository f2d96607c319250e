// SPDX-License-Identifier: MIT
// Given first (-include) to every file compiled over musl's C headers.
// libstdc++'s configuration asks the C library's version with a glibc
// macro that musl does not define; no glibc version is newer than none.
#pragma once
#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) 0
#endif
