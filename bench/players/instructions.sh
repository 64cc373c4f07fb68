#!/usr/bin/env bash
# instructions.sh [BUILD] [VIEW...]: what one message costs in instructions and cache misses, at
# 1,000 and at 100,000 players, counted by valgrind's callgrind with its cache model: the same
# sample as the benchmark's sizes timed in turn (100,000 messages, in receives of the size), only
# the measured receives counted (--toggle-collect). The counts do not depend on what else the
# machine runs, so they cross-check the timed ratios: a growth that shows here is the program's;
# one that shows only in the timings is the machine's, or a cost the model does not see (the
# translation look-aside buffer, the prefetcher).
#
# The modelled last level is the size of one core's own L2 (1 MiB, 16 ways, 64-byte lines; set
# QUIZMINT_LL=size,ways,line for another): on a host shared with others, what misses there waits
# on the shared L3 or on memory. VIEW: logicOnly and players (through the window) by default.
set -euo pipefail
build=${1:-build-rel}
shift || true
views=("$@")
[ ${#views[@]} -gt 0 ] || views=(logicOnly players)
bench=$build/bench/players/quizmint_bench_players
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 2; }
ll=${QUIZMINT_LL:-1048576,16,64}
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() { # VIEW PHASE SIZE: "instructions D1-misses LL-misses" per message
  local out=$work/$1-$2-$3
  local messages
  messages=$(valgrind --tool=callgrind --cache-sim=yes --LL="$ll" \
    --toggle-collect='*measuredReceive*' --callgrind-out-file="$out" \
    "$bench" --sample="$1/$2/$3" 2>"$out.log" | awk '/^messages/ {print $2}')
  [ -n "$messages" ] || { cat "$out.log" >&2; exit 1; }
  # events: Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw
  awk -v m="$messages" '/^events:/ {for (i = 2; i <= NF; ++i) name[i - 1] = $i}
    /^(summary|totals):/ {for (i = 2; i <= NF; ++i) v[name[i - 1]] = $i}
    END {printf "%.0f %.2f %.3f\n", v["Ir"] / m, (v["D1mr"] + v["D1mw"]) / m,
                                     (v["DLmr"] + v["DLmw"]) / m}' "$out"
}

printf '%-28s %28s %28s %20s\n' "per message" "instructions" "D1 misses (data)" "LL misses (data)"
printf '%-28s %28s %28s %20s\n' "" "1k    100k   ratio" "1k   100k   ratio" "1k   100k"
for view in "${views[@]}"; do
  for phase in competitor watcher user_delete; do
    read -r i1 d1 l1 < <(count "$view" "$phase" 1000)
    read -r i2 d2 l2 < <(count "$view" "$phase" 100000)
    awk -v n="$view/$phase" -v i1="$i1" -v i2="$i2" -v d1="$d1" -v d2="$d2" -v l1="$l1" -v l2="$l2" \
      'BEGIN {printf "%-28s %8d %8d %6.2f     %8.2f %8.2f %6.2f     %7.3f %7.3f\n",
              n, i1, i2, i2 / i1, d1, d2, (d1 > 0 ? d2 / d1 : 0), l1, l2}'
  done
done
