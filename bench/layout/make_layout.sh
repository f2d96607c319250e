#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the shipped program's layout for one run, cmake/musl_layout.ld: builds
# countl and the tracer, runs countl once single-stepped in a directory
# holding a count (as the benchmark runs it), maps each executed address to
# its input section through the link map, and writes the sections in the
# order the run first reaches them. Then links again with the new layout and
# checks it, as tests/layout does.
#
#   bash bench/layout/make_layout.sh        # BENCH_BUILD_DIR: default build-layout
#
# The order is a function of the program's code and the run: the same
# sources give the same file. Run it when tests/layout reports a function
# outside the window, and commit the file it writes.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${BENCH_BUILD_DIR:-$root/build-layout}
cmake -S "$root" -B "$build" -DCOUNTL_BENCHMARKS=ON -DCOUNTL_TESTS=OFF -DCOUNTL_WERROR=ON >/dev/null
# Twice: the trace of a program linked with the old layout gives the new
# one; the second round starts from a program linked with it, so that the
# map and the trace agree with what is committed.
for round in 1 2; do
  cmake --build "$build" -j "$(nproc)" --target countl countl-trace-code >/dev/null
  run=$build/layout-run
  rm -rf "$run"
  mkdir -p "$run"
  printf '41\r\n' >"$run/countl.cfg"
  (cd "$run" && "$build/countl-trace-code" "$build/countl") >"$build/layout-addresses.txt"
  python3 "$root/bench/layout/make_order.py" "$build/countl.map" "$build/layout-addresses.txt" \
    "$root/cmake/musl_layout.ld"
done
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target countl >/dev/null
rm -rf "$run" && mkdir -p "$run" && printf '41\r\n' >"$run/countl.cfg"
(cd "$run" && "$build/countl-trace-code" --check "$build/countl")
