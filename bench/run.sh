#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every benchmark and prints one table: each figure of ours,
# the peer's figure measured in the same run, their ratio and the target.
#
#   bash bench/run.sh            # from the repository's root, or anywhere
#
# Settings (environment): BENCH_BUILD_DIR (default build-bench), BENCH_RUNS
# whole runs per program (default 2000), BENCH_REPETITIONS of each text I/O
# case (default 15). Raw results stay in $BENCH_BUILD_DIR/bench-results.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BENCH_BUILD_DIR:-$root/build-bench}
runs=${BENCH_RUNS:-2000}
warmup=$((runs / 10))
repetitions=${BENCH_REPETITIONS:-15}

# What the benchmarks need: the compiler, CMake, Google Benchmark, strace.
declare -A wanted=(
  [cmake]=/usr/bin/cmake
  [g++]=/usr/bin/g++
  [make]=/usr/bin/make
  [libbenchmark-dev]=/usr/include/benchmark/benchmark.h
  [strace]=/usr/bin/strace
)
missing=()
for package in "${!wanted[@]}"; do
  [ -e "${wanted[$package]}" ] || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages (run as root to install): ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

echo "== building in $build" >&2
cmake -S "$root" -B "$build" -DCOUNTL_BENCHMARKS=ON -DCOUNTL_TESTS=OFF -DCOUNTL_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target countl countl-baseline countl-floor countl-run-timer countl-text-io-bench >/dev/null

results=$build/bench-results
scratch=$build/bench-scratch
rm -rf "$scratch" "$results"
mkdir -p "$results"
for dir in countl baseline floor shell textio; do
  mkdir -p "$scratch/$dir"
  printf '41\r\n' >"$scratch/$dir/countl.cfg"
done
countl=$build/countl
baseline=$build/countl-baseline
floor=$build/countl-floor
shell_peer=$root/bench/countl.sh

echo "== whole runs: $runs of each, taking turns" >&2
"$build/countl-run-timer" "$runs" "$warmup" \
  countl "$scratch/countl" "$countl" -- \
  baseline "$scratch/baseline" "$baseline" -- \
  floor "$scratch/floor" "$floor" -- \
  shell "$scratch/shell" /bin/sh "$shell_peer" >"$results/runs.txt"

echo "== system calls of one run" >&2
# One traced run each, in a new session without a terminal, like the timed runs.
syscalls() { # label program...
  local label=$1
  shift
  (cd "$scratch/$label" && setsid -w strace -f -c -o "$results/strace-c-$label.txt" "$@" </dev/null >/dev/null 2>&1)
  (cd "$scratch/$label" && setsid -w strace -f -o "$results/strace-$label.txt" "$@" </dev/null >/dev/null 2>&1)
  awk '$NF == "total" { print $4 }' "$results/strace-c-$label.txt"
}
calls_countl=$(syscalls countl "$countl")
calls_baseline=$(syscalls baseline "$baseline")
calls_floor=$(syscalls floor "$floor")

echo "== text I/O: $repetitions repetitions of each case" >&2
(cd "$scratch/textio" && "$build/countl-text-io-bench" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true --benchmark_out="$results/textio.csv" \
  --benchmark_out_format=csv >"$results/textio.txt" 2>&1)
rm -f "$scratch"/textio/bench-*.txt

# Medians from the CSV: name, iterations, real_time, cpu_time, time_unit,
# bytes_per_second, ...
median_of() { # case column
  awk -F, -v name="\"$1/real_time_median\"" -v alt="\"$1_median\"" -v column="$2" \
    '$1 == name || $1 == alt { print $column }' "$results/textio.csv"
}

awk -v runs="$runs" -v repetitions="$repetitions" \
  -v calls_countl="$calls_countl" -v calls_baseline="$calls_baseline" -v calls_floor="$calls_floor" \
  -v w_ours="$(median_of ChannelWriteIntegers 3)" -v w_printf="$(median_of FprintfWriteIntegers 3)" \
  -v w_tochars="$(median_of ToCharsWriteIntegers 3)" -v w_floor="$(median_of SystemWriteFloor 3)" \
  -v r_ours="$(median_of ChannelReadIntegers 3)" -v r_scanf="$(median_of FscanfReadIntegers 3)" \
  -v r_fgets="$(median_of FgetsStrtolReadIntegers 3)" \
  -v screen="$(median_of WriteLongLineToScreen 6)" '
  { wall[$1] = $2; cpu[$1] = $3; rss[$1] = $4 }
  function row(figure, ours, peer, peer_value, ratio, target, verdict) {
    printf "| %-34s | %12s | %-16s | %12s | %7s | %-17s | %-20s |\n", figure, ours, peer, peer_value, ratio, target, verdict
  }
  # at most: ratio must not exceed limit
  function at_most(r, limit) { return r <= limit ? "met" : sprintf("missed by %.0f%%", (r / limit - 1) * 100) }
  # at least: ratio must reach limit
  function at_least(r, limit) { return r >= limit ? "met" : sprintf("missed by %.0f%%", (1 - r / limit) * 100) }
  END {
    printf "| %-34s | %12s | %-16s | %12s | %7s | %-17s | %-20s |\n", "figure", "ours", "peer", "peer", "ratio", "target", "result"
    printf "|%s|%s|%s|%s|%s|%s|%s|\n", "------------------------------------", "--------------", "------------------", "--------------", "---------", "-------------------", "----------------------"
    r = wall["countl"] / wall["baseline"]
    row("run: wall time (us, median)", sprintf("%.0f", wall["countl"]), "C baseline", sprintf("%.0f", wall["baseline"]), sprintf("%.2f", r), "ours/peer <= 0.80", at_most(r, 0.80))
    r = wall["countl"] / wall["floor"]
    row("run: wall time (us, median)", sprintf("%.0f", wall["countl"]), "floor, no libc", sprintf("%.0f", wall["floor"]), sprintf("%.2f", r), "ours/peer <= 2.0", at_most(r, 2.0))
    r = wall["shell"] / wall["countl"]
    row("run: wall time (us, median)", sprintf("%.0f", wall["countl"]), "shell script", sprintf("%.0f", wall["shell"]), sprintf("%.2f", r), "peer/ours >= 5", at_least(r, 5))
    r = cpu["countl"] / cpu["baseline"]
    row("run: CPU time (us, median)", sprintf("%.0f", cpu["countl"]), "C baseline", sprintf("%.0f", cpu["baseline"]), sprintf("%.2f", r), "ours/peer (info)", "-")
    r = cpu["countl"] / cpu["floor"]
    row("run: CPU time (us, median)", sprintf("%.0f", cpu["countl"]), "floor, no libc", sprintf("%.0f", cpu["floor"]), sprintf("%.2f", r), "ours/peer (info)", "-")
    r = cpu["shell"] / cpu["countl"]
    row("run: CPU time (us, median)", sprintf("%.0f", cpu["countl"]), "shell script", sprintf("%.0f", cpu["shell"]), sprintf("%.2f", r), "peer/ours (info)", "-")
    limit = calls_baseline + 4 + 2
    d = calls_countl - limit
    row("run: system calls (strace -c)", calls_countl, "C baseline", calls_baseline, sprintf("%+d", calls_countl - calls_baseline), "ours <= " limit, d <= 0 ? "met" : sprintf("missed by %d calls", d))
    row("run: system calls (strace -c)", calls_countl, "floor, no libc", calls_floor, sprintf("%+d", calls_countl - calls_floor), "(info)", "-")
    r = rss["countl"] / rss["baseline"]
    row("run: peak resident memory (KiB)", rss["countl"], "C baseline", rss["baseline"], sprintf("%.2f", r), "ours/peer <= 1.2", at_most(r, 1.2))
    r = w_printf / w_ours
    row("write 10^6 integers (ms, median)", sprintf("%.1f", w_ours), "fprintf, 256 B", sprintf("%.1f", w_printf), sprintf("%.2f", r), "speed-up >= 1.5", at_least(r, 1.5))
    r = w_tochars / w_ours
    row("write 10^6 integers (ms, median)", sprintf("%.1f", w_ours), "to_chars+fwrite", sprintf("%.1f", w_tochars), sprintf("%.2f", r), "speed-up (info)", "-")
    row("write: system share (ms, median)", "-", "write(), 256 B", sprintf("%.1f", w_floor), "-", "(info)", "-")
    r = (w_printf - w_floor) / (w_ours - w_floor)
    row("write, less the system share", sprintf("%.1f", w_ours - w_floor), "fprintf, 256 B", sprintf("%.1f", w_printf - w_floor), sprintf("%.2f", r), "speed-up (info)", "-")
    r = r_scanf / r_ours
    row("read 10^6 integers (ms, median)", sprintf("%.1f", r_ours), "fscanf, 256 B", sprintf("%.1f", r_scanf), sprintf("%.2f", r), "speed-up >= 2", at_least(r, 2))
    r = r_fgets / r_ours
    row("read 10^6 integers (ms, median)", sprintf("%.1f", r_ours), "fgets+strtol", sprintf("%.1f", r_fgets), sprintf("%.2f", r), "speed-up (info)", "-")
    row("WriteToScreen, memory (MB/s)", sprintf("%.1f", screen / 1e6), "-", "-", "-", "(info)", "-")
    printf "\n%d whole runs of each program (peak memory from a tenth of them), %d repetitions of each text I/O case.\n", runs, repetitions
  }' "$results/runs.txt"
echo "Raw results: $results" >&2
