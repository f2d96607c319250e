#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzzers with clang and runs each one for a bounded time on a
# copy of its committed starting corpus. Any crash, failed check, timeout or
# memory blow-up fails the run; what libFuzzer found is left in
# build-fuzz/artifacts/.
#
#   COUNTL_FUZZ_SECONDS  time per fuzzer (default 50)
#   COUNTL_FUZZ_BUILD    build directory (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${COUNTL_FUZZ_SECONDS:-50}
build=${COUNTL_FUZZ_BUILD:-build-fuzz}
jobs=$(nproc)

# The programs of this build carry the sanitizers, which a static link
# cannot take.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCOUNTL_FUZZERS=ON -DCOUNTL_TESTS=OFF -DCOUNTL_STATIC=OFF >/dev/null
cmake --build "$build" -j "$jobs"

artifacts="$build/artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  fuzzer="$build/fuzz_$name"
  if [ ! -x "$fuzzer" ]; then
    echo "== fuzz_$name: not built, skipped"
    continue
  fi
  echo "== fuzz_$name for ${seconds}s"
  mkdir -p "$work/$name"
  cp -r "$corpus". "$work/$name/"
  log="$artifacts/$name.log"
  if UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$work/$name" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done )' "$log" || true
  else
    echo "fuzz_$name FAILED; the end of its log ($log):"
    tail -n 40 "$log"
    failed+=("$name")
  fi
done

if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzzers that failed: ${failed[*]}"
  exit 1
fi
echo "fuzzers passed"
