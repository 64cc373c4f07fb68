#!/usr/bin/env bash
# Every test: installs what is missing, then builds and runs the whole suite twice, normally
# and with AddressSanitizer + UndefinedBehaviorSanitizer. Any failure or sanitizer report fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0

log=$(mktemp)
# One private PostgreSQL server for the whole run (each test makes a database of its own on
# it); its folder must be reachable by the unprivileged user it runs as.
pgdir=$(mktemp -d)
chmod 0755 "$pgdir"
trap '"$root/scripts/postgres.sh" stop "$pgdir/pg" || true; rm -rf "$pgdir" "$log"' EXIT
QUIZMINT_TEST_POSTGRES=$("$root/scripts/postgres.sh" start "$pgdir/pg")
export QUIZMINT_TEST_POSTGRES

echo "== Build and test (normal)"
"$root/scripts/build.sh" "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIZMINT_BENCH=ON \
  -DQUIZMINT_WERROR=ON
ctest --test-dir "$root/build-test" -j "$jobs" --output-on-failure --timeout 300 | tee -a "$log"

echo "== Debian packages: built, checked, installed into a staging root and played"
"$root/scripts/package-test.sh" "$root/build-test" | tee -a "$log"

echo "== Build and test (AddressSanitizer + UndefinedBehaviorSanitizer)"
"$root/scripts/build.sh" "$root/build-test-asan" -DCMAKE_BUILD_TYPE=Debug -DQUIZMINT_SANITIZE=ON -DQUIZMINT_BENCH=OFF \
  -DQUIZMINT_WERROR=ON
ctest --test-dir "$root/build-test-asan" -j "$jobs" --output-on-failure --timeout 600 | tee -a "$log"

echo "== Fuzz targets (each 60 s over its corpus, a few at once)"
"$root/scripts/fuzz.sh" 60 | tee -a "$log"

# Only reached when everything passed (set -e with pipefail stops at the first failure).
cases=$(grep -oE 'tests failed out of [0-9]+' "$log" | awk '{s += $5} END {print s + 0}')
fuzzers=$(grep -cE '^fuzz [a-z_]+: ok' "$log" || true)
echo "== Summary: $cases test cases in two builds and $fuzzers fuzz targets"
echo "tests: $((cases + fuzzers)) passed, 0 failed"
