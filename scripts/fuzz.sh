#!/usr/bin/env bash
# fuzz.sh [SECONDS] [TARGET...]: builds the libFuzzer targets with clang (ASan + UBSan) and runs
# each over its corpus for SECONDS (default 60), several at once. Any crash, sanitizer report,
# timeout or out-of-memory fails; the input that caused it is left in build-fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build="$root/build-fuzz"

"$root/scripts/build.sh" "$build" -DCMAKE_CXX_COMPILER=clang++ -DQUIZMINT_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ $# -gt 0 ]; then targets=("$@"); else
  targets=()
  for f in "$build"/fuzz/fuzz_*; do
    [ -f "$f" ] && [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi

mkdir -p "$build/findings" "$build/logs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
parallel=$(( $(nproc) > 1 ? $(nproc) : 1 ))
status=0
run_one() {
  local t=$1 work="$build/work/$1"
  mkdir -p "$work"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$root/fuzz/quizmint.dict" -artifact_prefix="$build/findings/$t-" \
    -print_final_stats=1 "$work" "$root/fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1
}
pids=(); names=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  run_one "$t" & pids+=($!); names+=("$t")
done
for i in "${!pids[@]}"; do
  t=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/logs/$t.log" | awk '{print $2}')
    cov=$(grep -o 'cov: [0-9]*' "$build/logs/$t.log" | tail -1 | awk '{print $2}')
    echo "fuzz $t: ok, $runs runs, coverage $cov"
  else
    echo "fuzz $t: FAILED (see $build/logs/$t.log)"; tail -40 "$build/logs/$t.log"; status=1
  fi
done
exit $status
