#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every benchmark and prints one table: each figure of ours,
# the peer's figure measured in the same run, their ratio and the target.
#
#   bash bench/run.sh            # from the repository's root, or anywhere
#
# Settings (environment): BENCH_BUILD_DIR (default build-bench), BENCH_RUNS
# whole runs per program (default 2000), BENCH_REPETITIONS of each text I/O
# case (default 15), BENCH_CPU the core of the pinned rounds (default the
# last one), BENCH_CASE_RUNS runs in the large directory (default 60),
# BENCH_CASE_BEFORE_US what a case-variant name among 100,000 entries cost a
# run before its spelling was kept for the run (measured on the development
# machine: 91.5 ms, three reads of the directory in 4 KiB blocks). Raw results stay in $BENCH_BUILD_DIR/bench-results.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BENCH_BUILD_DIR:-$root/build-bench}
runs=${BENCH_RUNS:-2000}
warmup=$((runs / 10))
repetitions=${BENCH_REPETITIONS:-15}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
case_runs=${BENCH_CASE_RUNS:-60}
case_before_us=${BENCH_CASE_BEFORE_US:-91500}

# What the benchmarks need: the compiler, CMake, Google Benchmark, strace,
# Python (the replay's generator).
declare -A wanted=(
  [python3]=/usr/bin/python3
  [cmake]=/usr/bin/cmake
  [g++]=/usr/bin/g++
  [make]=/usr/bin/make
  [libbenchmark-dev]=/usr/include/benchmark/benchmark.h
  [strace]=/usr/bin/strace
  [tmux]=/usr/bin/tmux
  [musl-dev]=/usr/lib/x86_64-linux-musl/libc.a
  [musl-tools]=/usr/bin/x86_64-linux-musl-gcc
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
cmake --build "$build" -j "$(nproc)" --target countl countl-baseline countl-floor countl-replay countl-replay-pages countl-run-timer countl-text-io-bench >/dev/null
# The same program on glibc, so that the gain of the C library stays visible.
glibc_build=$build-glibc
cmake -S "$root" -B "$glibc_build" -DCOUNTL_MUSL=OFF -DCOUNTL_TESTS=OFF -DCOUNTL_WERROR=ON >/dev/null
cmake --build "$glibc_build" -j "$(nproc)" --target countl >/dev/null

results=$build/bench-results
scratch=$build/bench-scratch
rm -rf "$scratch" "$results"
mkdir -p "$results"
for dir in countl glibc baseline floor replay pages shell textio plain variant; do
  mkdir -p "$scratch/$dir"
  printf '41\r\n' >"$scratch/$dir/countl.cfg"
done
# The programs as an install leaves them: copied, side by side. A file the
# linker wrote piece by piece sits in the page cache in small pieces, and
# mapping it at every start costs a run several microseconds more than a
# file written in one go, as cmake --install and dpkg write it.
programs=$scratch/bin
mkdir -p "$programs"
install -m 755 "$build/countl" "$programs/countl"
install -m 755 "$glibc_build/countl" "$programs/countl-glibc"
install -m 755 "$build/countl-baseline" "$build/countl-floor" "$build/countl-replay" "$build/countl-replay-pages" "$programs/"
countl=$programs/countl
countl_glibc=$programs/countl-glibc
baseline=$programs/countl-baseline
floor=$programs/countl-floor
replay=$programs/countl-replay
replay_pages=$programs/countl-replay-pages
shell_peer=$root/bench/countl.sh

# Each round starts every program once, in an order of its own; the same rounds again with
# the timer and its children on one core.
whole_runs() { # output prefix...
  local output=$1
  shift
  "$@" "$build/countl-run-timer" "$runs" "$warmup" \
    countl "$scratch/countl" "$countl" -- \
    glibc "$scratch/glibc" "$countl_glibc" -- \
    baseline "$scratch/baseline" "$baseline" -- \
    floor "$scratch/floor" "$floor" -- \
    replay "$scratch/replay" "$replay" -- \
    pages "$scratch/pages" "$replay_pages" -- \
    shell "$scratch/shell" /bin/sh "$shell_peer" >"$output"
}
echo "== whole runs: $runs of each, taking turns, unpinned" >&2
whole_runs "$results/runs.txt"
echo "== whole runs: $runs of each, taking turns, pinned to core $cpu" >&2
whole_runs "$results/runs-pinned.txt" taskset -c "$cpu"

# A name spelt in another case among 100,000 other entries, against the
# plain name in a small directory, in the same rounds: in capitals, as DOS
# stores it, and mixed, which takes a read of the directory.
echo "== a case-variant name among 100,000 entries: $case_runs runs" >&2
(cd "$scratch/variant" && rm -f countl.cfg && seq -f 'entry-%.0f' 1 100000 | xargs touch)
cp -a "$scratch/variant" "$scratch/mixed"
printf '41\r\n' >"$scratch/variant/COUNTL.CFG"
printf '41\r\n' >"$scratch/mixed/Countl.Cfg"
"$build/countl-run-timer" "$case_runs" 2 plain "$scratch/plain" "$countl" -- \
  variant "$scratch/variant" "$countl" -- mixed "$scratch/mixed" "$countl" >"$results/case-variant.txt"
# The file missing among the same entries: every run looks for it, reads the
# directory once and creates it; it is removed again before the next run.
cp -a "$scratch/mixed" "$scratch/absent"
rm -f "$scratch/absent/Countl.Cfg"
"$build/countl-run-timer" --remove countl.cfg "$case_runs" 2 plain "$scratch/plain" "$countl" -- \
  absent "$scratch/absent" "$countl" >"$results/absent.txt"
rm -rf "$scratch/variant" "$scratch/mixed" "$scratch/absent"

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
calls_glibc=$(syscalls glibc "$countl_glibc")
calls_baseline=$(syscalls baseline "$baseline")
calls_floor=$(syscalls floor "$floor")
calls_replay=$(syscalls replay "$replay")
calls_pages=$(syscalls pages "$replay_pages")
# The replay makes the run's calls and no others: its trace is countl's in
# the calls, their order, names, paths and flags (the numbers, which follow
# the count's length, and the addresses aside).
normalized() { sed -E -e '1d' -e 's/^[0-9]+ +//' -e 's/0x[0-9a-f]+/ADDRESS/g' -e 's/"[0-9]+\\r\\n"/"COUNT"/g' -e 's/[0-9]+/N/g' -e 's/ +/ /g' "$1"; }
for label in replay pages; do
  if ! diff <(normalized "$results/strace-countl.txt") <(normalized "$results/strace-$label.txt") >"$results/$label-differs.txt"; then
    echo "the $label program's calls are not the run's (bench/make_replay.py): $results/$label-differs.txt" >&2
    exit 1
  fi
done
# And on a terminal that answers (tmux's), as a user starts it.
terminal_calls() { # label program
  # A socket of its own per session: one just told to end is still going away.
  local socket="countl-bench-$$-$1" trace="$results/strace-c-terminal-$1.txt"
  rm -f "$trace"
  env -u TMUX tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$scratch/$1' && strace -f -c -o '$trace' '$2'; tmux -L '$socket' wait-for -S ran"
  env -u TMUX timeout 60 tmux -L "$socket" wait-for ran || :
  env -u TMUX tmux -L "$socket" kill-server 2>/dev/null || :
  awk '$NF == "total" { print $4 }' "$trace" 2>/dev/null
}
terminal_countl=$(terminal_calls countl "$countl")
terminal_glibc=$(terminal_calls glibc "$countl_glibc")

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

awk -v runs="$runs" -v repetitions="$repetitions" -v pin_cpu="$cpu" -v case_runs="$case_runs" \
  -v case_before="$case_before_us" -v terminal_countl="$terminal_countl" -v terminal_glibc="$terminal_glibc" \
  -v calls_countl="$calls_countl" -v calls_glibc="$calls_glibc" -v calls_baseline="$calls_baseline" \
  -v calls_floor="$calls_floor" -v calls_replay="$calls_replay" -v calls_pages="$calls_pages" \
  -v w_ours="$(median_of ChannelWriteIntegers 3)" -v w_printf="$(median_of FprintfWriteIntegers 3)" \
  -v w_tochars="$(median_of ToCharsWriteIntegers 3)" -v w_floor="$(median_of SystemWriteFloor 3)" \
  -v r_ours="$(median_of ChannelReadIntegers 3)" -v r_scanf="$(median_of FscanfReadIntegers 3)" \
  -v r_fgets="$(median_of FgetsStrtolReadIntegers 3)" \
  -v screen="$(median_of WriteLongLineToScreen 6)" '
  FILENAME ~ /runs-pinned/ { pinned[$1] = $2; pinned_faults[$1] = $5; next }
  FILENAME ~ /case-variant/ { variant[$1] = $2; next }
  FILENAME ~ /absent/ { absent[$1] = $2; next }
  { wall[$1] = $2; cpu[$1] = $3; rss[$1] = $4; faults[$1] = $5 }
  function row(figure, ours, peer, peer_value, ratio, target, verdict) {
    printf "| %-34s | %12s | %-16s | %12s | %7s | %-17s | %-20s |\n", figure, ours, peer, peer_value, ratio, target, verdict
  }
  # at most: ratio must not exceed limit
  function at_most(r, limit) { return r <= limit ? "met" : sprintf("missed by %.0f%%", (r / limit - 1) * 100) }
  # at least: ratio must reach limit
  function at_least(r, limit) { return r >= limit ? "met" : sprintf("missed by %.0f%%", (1 - r / limit) * 100) }
  # System calls against those of the C baseline; an empty limit: information only.
  function calls(figure, ours, limit) {
    verdict = limit == "" ? "-" : ours == "" ? "not measured" : ours <= limit ? "met" : sprintf("missed by %d calls", ours - limit)
    row(figure, ours, "C baseline", calls_baseline, ours == "" ? "-" : sprintf("%+d", ours - calls_baseline), limit == "" ? "(info)" : "ours <= " limit, verdict)
  }
  # One program against the peers, from one set of rounds.
  function times(label, name, t, peer_limit, floor_limit, replay_limit) {
    if (replay_limit != "-") {
      r = t[name] / t["replay"]
      row("wall, " label " (us)", sprintf("%.0f", t[name]), "replay, its calls", sprintf("%.0f", t["replay"]), sprintf("%.2f", r), replay_limit == "" ? "(info)" : "ours/peer <= " replay_limit, replay_limit == "" ? "-" : at_most(r, replay_limit))
    }
    r = t[name] / t["baseline"]
    row("wall, " label " (us)", sprintf("%.0f", t[name]), "C baseline", sprintf("%.0f", t["baseline"]), sprintf("%.2f", r), peer_limit == "" ? "(info)" : "ours/peer <= " peer_limit, peer_limit == "" ? "-" : at_most(r, peer_limit))
    r = t[name] / t["floor"]
    row("wall, " label " (us)", sprintf("%.0f", t[name]), "floor, no libc", sprintf("%.0f", t["floor"]), sprintf("%.2f", r), floor_limit == "" ? "(info)" : "ours/peer <= " floor_limit, floor_limit == "" ? "-" : at_most(r, floor_limit))
  }
  # The replay that also writes the pages a run of countl touches: what the
  # pages alone cost beside the calls, and what countl costs beyond both.
  function pages_rows(label, t) {
    r = t["pages"] / t["replay"]
    row("wall, replay+pages, " label " (us)", sprintf("%.0f", t["pages"]), "replay, its calls", sprintf("%.0f", t["replay"]), sprintf("%.2f", r), "(info)", "-")
    r = t["countl"] / t["pages"]
    row("wall, musl, " label " (us)", sprintf("%.0f", t["countl"]), "replay+pages", sprintf("%.0f", t["pages"]), sprintf("%.2f", r), "(info)", "-")
  }
  END {
    printf "| %-34s | %12s | %-16s | %12s | %7s | %-17s | %-20s |\n", "figure", "ours", "peer", "peer", "ratio", "target", "result"
    printf "|%s|%s|%s|%s|%s|%s|%s|\n", "------------------------------------", "--------------", "------------------", "--------------", "---------", "-------------------", "----------------------"
    times("musl, pinned", "countl", pinned, 0.4, 1.3, 1.05)
    times("glibc, pinned", "glibc", pinned, "", "", "-")
    r = pinned["replay"] / pinned["floor"]
    row("wall, replay, pinned (us)", sprintf("%.0f", pinned["replay"]), "floor, no libc", sprintf("%.0f", pinned["floor"]), sprintf("%.2f", r), "(info)", "-")
    pages_rows("pinned", pinned)
    times("musl, unpinned", "countl", wall, 0.4, 1.3, 1.05)
    times("glibc, unpinned", "glibc", wall, "", "", "-")
    r = wall["replay"] / wall["floor"]
    row("wall, replay, unpinned (us)", sprintf("%.0f", wall["replay"]), "floor, no libc", sprintf("%.0f", wall["floor"]), sprintf("%.2f", r), "(info)", "-")
    pages_rows("unpinned", wall)
    r = wall["shell"] / wall["countl"]
    row("wall, musl, unpinned (us)", sprintf("%.0f", wall["countl"]), "shell script", sprintf("%.0f", wall["shell"]), sprintf("%.2f", r), "peer/ours >= 5", at_least(r, 5))
    r = cpu["countl"] / cpu["baseline"]
    row("CPU, musl, unpinned (us)", sprintf("%.0f", cpu["countl"]), "C baseline", sprintf("%.0f", cpu["baseline"]), sprintf("%.2f", r), "ours/peer (info)", "-")
    r = cpu["glibc"] / cpu["baseline"]
    row("CPU, glibc, unpinned (us)", sprintf("%.0f", cpu["glibc"]), "C baseline", sprintf("%.0f", cpu["baseline"]), sprintf("%.2f", r), "ours/peer (info)", "-")
    r = cpu["countl"] / cpu["floor"]
    row("CPU, musl, unpinned (us)", sprintf("%.0f", cpu["countl"]), "floor, no libc", sprintf("%.0f", cpu["floor"]), sprintf("%.2f", r), "ours/peer (info)", "-")
    calls("system calls, musl", calls_countl, 27)
    calls("system calls, glibc", calls_glibc, "")
    calls("system calls, floor", calls_floor, "")
    calls("system calls, replay", calls_replay, "")
    calls("system calls, replay+pages", calls_pages, "")
    row("page faults, musl, pinned", pinned_faults["countl"], "replay", pinned_faults["replay"], sprintf("%+d", pinned_faults["countl"] - pinned_faults["replay"]), "(info)", "-")
    row("page faults, musl, unpinned", faults["countl"], "replay", faults["replay"], sprintf("%+d", faults["countl"] - faults["replay"]), "(info)", "-")
    row("page faults, replay+pages", faults["pages"], "replay", faults["replay"], sprintf("%+d", faults["pages"] - faults["replay"]), "(info)", "-")
    row("page faults, floor, unpinned", faults["floor"], "C baseline", faults["baseline"], "-", "(info)", "-")
    calls("calls on a terminal, musl", terminal_countl, 80)
    calls("calls on a terminal, glibc", terminal_glibc, "")
    row("peak memory, musl (KiB)", rss["countl"], "C baseline", rss["baseline"], sprintf("%.2f", rss["countl"] / rss["baseline"]), "ours <= 256 KiB", rss["countl"] <= 256 ? "met" : sprintf("missed by %.0f%%", (rss["countl"] / 256 - 1) * 100))
    row("peak memory, glibc (KiB)", rss["glibc"], "C baseline", rss["baseline"], sprintf("%.2f", rss["glibc"] / rss["baseline"]), "(info)", "-")
    extra = variant["variant"] - variant["plain"]
    r = extra / case_before
    row("COUNTL.CFG among 100,000 (us)", sprintf("%.0f", extra), "before", sprintf("%.0f", case_before), sprintf("%.2f", r), "ours/peer <= 0.33", at_most(r, 1 / 3))
    extra = variant["mixed"] - variant["plain"]
    r = extra / case_before
    row("Countl.Cfg among 100,000 (us)", sprintf("%.0f", extra), "before", sprintf("%.0f", case_before), sprintf("%.2f", r), "(info)", "-")
    extra = absent["absent"] - absent["plain"]
    row("countl.cfg missing among 100,000", sprintf("%.0f", extra), "-", "-", "-", "(info, us)", "-")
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
    printf "\n%d whole runs of each program in turn, unpinned and pinned to core %d (peak memory from a tenth of them);\n", runs, pin_cpu
    printf "Times are medians. A case-variant figure is the extra cost of a run (median of %d runs); %d repetitions of each text I/O case.\n", case_runs, repetitions
  }' "$results/runs-pinned.txt" "$results/case-variant.txt" "$results/absent.txt" "$results/runs.txt"
echo "Raw results: $results" >&2
