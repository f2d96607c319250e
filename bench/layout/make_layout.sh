#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the shipped program's layout for one run, cmake/musl_layout.ld: builds
# countl and the tracer, runs countl once single-stepped in a directory
# holding a count (as the benchmark runs it; TZ naming zone files the
# script writes), maps each executed address to
# its input section through the link map, and writes the sections in the
# order the run first reaches them; the large buffers the run touches (the
# pages present at its exit) come first after the small variables. Then links again with the new layout and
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
# Twice: a program linked with the layout committed gives the order of the
# code and a probe layout, each large buffer on pages of its own; the run of
# the program linked with the probe tells which buffers a run touches (the
# pages present at its exit) and gives the layout proper.
run=$build/layout-run
# The zones of the traced runs, the same on every machine: the code is
# traced in a zone with changes and a summer-time rule (its code holds that
# of every other zone), the pages in a zone without changes, whose record
# writes the least (bench/layout/make_zones.py). A zone with changes
# writes its tables too, which lie on a page of their own.
zone=$build/layout-zone utc=$build/layout-utc
python3 "$root/bench/layout/make_zones.py" "$zone" "$utc"
for round in probe final; do
  cmake --build "$build" -j "$(nproc)" --target countl countl-trace-code >/dev/null
  rm -rf "$run"
  mkdir -p "$run"
  printf '41\r\n' >"$run/countl.cfg"
  (cd "$run" && TZ=$zone "$build/countl-trace-code" "$build/countl") >"$build/layout-addresses.txt"
  printf '41\r\n' >"$run/countl.cfg"
  (cd "$run" && TZ=$utc "$build/countl-trace-code" --pages "$build/countl") >"$build/layout-pages.txt"
  python3 "$root/bench/layout/make_order.py" $([ "$round" = probe ] && echo --probe) "$build/countl.map" \
    "$build/layout-addresses.txt" "$build/layout-pages.txt" "$root/cmake/musl_layout.ld"
done
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target countl >/dev/null
for tz in "$utc" "$zone"; do
  rm -rf "$run" && mkdir -p "$run" && printf '41\r\n' >"$run/countl.cfg"
  (cd "$run" && TZ=$tz "$build/countl-trace-code" --check "$build/countl")
done
