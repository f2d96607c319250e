#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, as root with apt-get, whatever the build and the tests need and
# the machine lacks. Safe to run again: it installs only what is missing.
set -euo pipefail

# package: a file or command that shows it is there
declare -A wanted=(
  [cmake]=/usr/bin/cmake
  [g++]=/usr/bin/g++
  [make]=/usr/bin/make
  [libgtest-dev]=/usr/include/gtest/gtest.h
  [libgmock-dev]=/usr/include/gmock/gmock.h
  [libbenchmark-dev]=/usr/include/benchmark/benchmark.h
  [binutils]=/usr/bin/addr2line
  [util-linux]=/usr/bin/setpriv
  [tmux]=/usr/bin/tmux
  [strace]=/usr/bin/strace
  [attr]=/usr/bin/setfattr
  [clang]=/usr/bin/clang++
  [libclang-rt-14-dev]=/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
  [groff]=/usr/bin/groff
  [man-db]=/usr/bin/man
  [dpkg-dev]=/usr/bin/dpkg-shlibdeps
  [time]=/usr/bin/time
  [lintian]=/usr/bin/lintian
  [mandoc]=/usr/bin/mandoc
  [file]=/usr/bin/file
  [musl-dev]=/usr/lib/x86_64-linux-musl/libc.a
  [musl-tools]=/usr/bin/x86_64-linux-musl-gcc
)

missing=()
for package in "${!wanted[@]}"; do
  [ -e "${wanted[$package]}" ] || missing+=("$package")
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages (run as root to install): ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
