#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, as root with apt-get, whatever the build and the tests need and
# the machine lacks. Safe to run again: it installs only what is missing.
# Run by another user, it installs nothing: with everything there it
# succeeds, else it prints the one command line to run as root (apt-get
# update, then apt-get install) and fails.
set -euo pipefail

# package: a file or command that shows it is there
declare -A wanted=(
  [cmake]=/usr/bin/cmake
  [g++]=/usr/bin/g++
  [g++-multilib]=/usr/share/doc/g++-multilib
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
  [libclang-rt-dev]=fuzzer-runtime
  [groff]=/usr/bin/groff
  [man-db]=/usr/bin/man
  [dpkg-dev]=/usr/bin/dpkg-shlibdeps
  [time]=/usr/bin/time
  [tzdata]=/usr/share/zoneinfo/Europe/Berlin
  [lintian]=/usr/bin/lintian
  [mandoc]=/usr/bin/mandoc
  [file]=/usr/bin/file
  [dosbox]=/usr/bin/dosbox
  [mtools]=/usr/bin/mcopy
  [dosfstools]=/usr/sbin/mkfs.fat
  [python3-unicorn]=/usr/lib/python3/dist-packages/unicorn
  [musl-dev]=/usr/lib/x86_64-linux-musl/libc.a
  [musl-tools]=/usr/bin/x86_64-linux-musl-gcc
  [python3-fusepy]=/usr/lib/python3/dist-packages/fusepy.py
  [fuse3]=/usr/bin/fusermount3
  [g++-mingw-w64-x86-64-win32]=/usr/bin/x86_64-w64-mingw32-g++-win32
  [wine]=/usr/bin/wine-stable
  [wine64]=/usr/lib/wine/wine64
)

# The fuzzer runtime lies in clang's own resource directory, whose path
# names the compiler's version: clang itself says where.
fuzzer_runtime_present() {
  command -v clang++ >/dev/null || return 1
  local library
  library=$(clang++ -print-file-name="libclang_rt.fuzzer-$(uname -m).a" 2>/dev/null) || return 1
  [[ $library == /* && -f $library ]]
}

present() {
  case ${wanted[$1]} in
    fuzzer-runtime) fuzzer_runtime_present ;;
    *) [ -e "${wanted[$1]}" ] ;;
  esac
}

missing=()
for package in "${!wanted[@]}"; do
  present "$package" || missing+=("$package")
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | LC_ALL=C sort)
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; to install them, run as root:" >&2
  echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
