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

# The skipped tests of one build directory, "NAME<tab>REASON" each: every
# test that ctest's summary lists as skipped, with the reason its output in
# ctest's full log gives, a script's "SKIP: " line or the line after
# GoogleTest's "Skipped", else "no reason given".
skipped_tests() {
  local full="$1/Testing/Temporary/LastTest.log"
  [ -f "$full" ] || full=/dev/null
  awk '
    FNR == NR {
      if ($0 ~ /^[[:space:]]*[0-9]+ - .* \(Skipped\)$/) {
        name = $0; sub(/^[[:space:]]*[0-9]+ - /, "", name); sub(/ \(Skipped\)$/, "", name)
        order[++count] = name; skipped[name] = 1
      }
      next
    }
    !output && /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
    !output && /^Output:$/ { output = 1; taking = 0; getline; next }
    output && /^<end of output>$/ { output = 0; next }
    !output || !(name in skipped) || (name in reason) { next }
    taking { taking = 0; if ($0 != "" && $0 !~ /^\[  SKIPPED \]/) reason[name] = $0; next }
    /: Skipped$/ { taking = 1; next }
    /^SKIP: / { reason[name] = substr($0, 7) }
    END {
      for (i = 1; i <= count; i++) {
        r = (order[i] in reason) ? reason[order[i]] : "no reason given"
        gsub(/\t/, " ", r)
        print order[i] "\t" r
      }
    }
  ' "$1/ctest-summary.log" "$full"
}

# Every stage above stops the script on a failure, so reaching here means
# every test of every stage passed.
passed=0
skipped=0
for log in "${logs[@]}"; do
  count=$(grep -oE 'tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
  skips=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log" || true)
  passed=$((passed + count - skips))
  skipped=$((skipped + skips))
done

# One line a skipped test, with the builds it skipped in (normal is
# build-tests/, sanitizer build-tests-sanitize/): "skipped in normal,
# sanitizer: NAME: REASON". A test whose builds gave different reasons
# gives each after its build: "...: NAME: normal: REASON; sanitizer: REASON".
for log in "${logs[@]}"; do
  dir=$(dirname "$log")
  case $dir in
    build-tests-sanitize) build=sanitizer ;;
    build-tests) build=normal ;;
    *) build=$dir ;;
  esac
  skipped_tests "$dir" | sed "s/^/$build\t/"
done | awk -F '\t' '
  !($2 in builds) { order[++count] = $2; builds[$2] = $1; reason[$2] = $3; each[$2] = $1 ": " $3; next }
  { builds[$2] = builds[$2] ", " $1; each[$2] = each[$2] "; " $1 ": " $3; if ($3 != reason[$2]) differ[$2] = 1 }
  END {
    for (i = 1; i <= count; i++) {
      name = order[i]; shown = name; sub(/  # GetParam\(\).*/, "", shown)
      print "  skipped in " builds[name] ": " shown ": " ((name in differ) ? each[name] : reason[name])
    }
  }'
echo "tests: $passed passed, 0 failed, $skipped skipped"
