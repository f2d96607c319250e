#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the shipped program's layout for one run, cmake/musl_layout.ld: builds
# countl and the tracer, runs countl once single-stepped in a directory
# holding a count (as the benchmark runs it; TZ naming a zone file the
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
# The zone of the traced runs, the same on every machine: a zone file of
# our own whose changes end before the run's time, so that a conversion
# reads the file, keeps its changes and takes its footer's summer-time
# rule; the code of every other zone (UTC, a rule in TZ, tzdata's files)
# is a part of that.
zone=$build/layout-zone
python3 - "$zone" <<'PY'
import struct, sys
times, types, chars, footer = [320000000, 1000000000], [(3600, 0, 0), (7200, 1, 4)], b'ONE\0TWO\0', b'ONE-1TWO,M3.5.0,M10.5.0/3'
def header():
    return b'TZif2' + bytes(15) + struct.pack('>6l', 0, 0, 0, len(times), len(types), len(chars))
def block(fmt):
    return (b''.join(struct.pack(fmt, t) for t in times) + bytes([1, 0]) +
            b''.join(struct.pack('>lBB', *t) for t in types) + chars)
open(sys.argv[1], 'wb').write(header() + block('>l') + header() + block('>q') + b'\n' + footer + b'\n')
PY
export TZ=$zone
for round in probe final; do
  cmake --build "$build" -j "$(nproc)" --target countl countl-trace-code >/dev/null
  rm -rf "$run"
  mkdir -p "$run"
  printf '41\r\n' >"$run/countl.cfg"
  (cd "$run" && "$build/countl-trace-code" "$build/countl") >"$build/layout-addresses.txt"
  printf '41\r\n' >"$run/countl.cfg"
  (cd "$run" && "$build/countl-trace-code" --pages "$build/countl") >"$build/layout-pages.txt"
  python3 "$root/bench/layout/make_order.py" $([ "$round" = probe ] && echo --probe) "$build/countl.map" \
    "$build/layout-addresses.txt" "$build/layout-pages.txt" "$root/cmake/musl_layout.ld"
done
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target countl >/dev/null
rm -rf "$run" && mkdir -p "$run" && printf '41\r\n' >"$run/countl.cfg"
(cd "$run" && "$build/countl-trace-code" --check "$build/countl")
