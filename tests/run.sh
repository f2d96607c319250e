#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test: the suite in the normal build, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzzer for
# a bounded time. Installs what is missing first (as root, with apt-get).
#
# The suite builds in directories of its own, build-tests/ and
# build-tests-sanitize/ (the fuzzers in build-fuzz/), so the user's build/
# is never reconfigured. COUNTL_JOBS sets how many jobs build and test at
# once (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tests/install-dependencies.sh
jobs=${COUNTL_JOBS:-$(nproc)}

echo "== build and test"
cmake -S . -B build-tests -DCOUNTL_TESTS=ON -DCOUNTL_WERROR=ON -DCOUNTL_BENCHMARKS=ON >/dev/null
cmake --build build-tests -j "$jobs"
ctest --test-dir build-tests --output-on-failure -j "$jobs" | tee build-tests/ctest-summary.log
logs=(build-tests/ctest-summary.log)

if [ -z "${COUNTL_QUICK:-}" ]; then
  echo "== build and test with sanitizers"
  cmake -S . -B build-tests-sanitize -DCOUNTL_TESTS=ON -DCOUNTL_WERROR=ON -DCOUNTL_SANITIZE=ON >/dev/null
  cmake --build build-tests-sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-tests-sanitize --output-on-failure -j "$jobs" | tee build-tests-sanitize/ctest-summary.log
  logs+=(build-tests-sanitize/ctest-summary.log)

  if [ -x fuzz/run.sh ] || [ -f fuzz/run.sh ]; then
    echo "== fuzzers"
    bash fuzz/run.sh
  fi
fi

# The skipped tests of one build directory, one line each with the reason
# the test gave: GoogleTest's "Skipped" message or a script's "SKIP:" line,
# from the full output that ctest keeps.
skip_reasons() {
  awk '
    / Test: / && !name { sub(/^[0-9]+\/[0-9]+ Test: /, ""); sub(/  # GetParam\(\).*/, ""); name = $0; reason = ""; next }
    taking { reason = $0; taking = 0; next }
    /: Skipped$/ { taking = 1; next }
    /^SKIP: / && reason == "" { reason = substr($0, 7) }
    /^<end of output>$/ { if (reason != "") print "  skipped: " name ": " reason; name = "" }
  ' "$1/Testing/Temporary/LastTest.log"
}

# Every stage above stops the script on a failure, so reaching here means
# every test of every stage passed.
passed=0
skipped=0
reasons=
for log in "${logs[@]}"; do
  count=$(grep -oE 'tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
  skips=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log" || true)
  passed=$((passed + count - skips))
  skipped=$((skipped + skips))
  [ "$skips" -eq 0 ] || reasons+=$(skip_reasons "$(dirname "$log")")$'\n'
done
echo "tests: $passed passed, 0 failed, $skipped skipped"
printf '%s' "$reasons"
