#!/usr/bin/env bash
# Times two orvalen-find programs on the same folder, one run of each in turn (the order
# swapped every round, so that a change of load hits both alike), warm cache, after checking
# that both give the same answer.
#
# Usage: bench/before_after.sh [--runs N] BEFORE AFTER FOLDER [ARGUMENTS...]
#   BEFORE, AFTER  the two orvalen-find programs
#   FOLDER         where they run (bench/work for the corpus of bench/run.sh)
#   ARGUMENTS      what both are given (default: '*.txt' zips)
#   --runs         counted rounds (default 60), after three warm-up rounds
# Prints the median and quartiles of the wall time and of the CPU time (user + system, from the
# shell's `times`) of each, the load average before and after, and every run's figures.
set -euo pipefail

runs=60
if [ "${1:-}" = --runs ]; then
  runs=$2
  shift 2
fi
if [ $# -lt 3 ] || [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
  awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
  exit 2
fi
before=$(realpath "$1")
after=$(realpath "$2")
cd "$3"
shift 3
[ $# -gt 0 ] || set -- '*.txt' zips
export LC_ALL=C.UTF-8
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$before" "$@" | LC_ALL=C sort >"$scratch/before.out" || true
"$after" "$@" | LC_ALL=C sort >"$scratch/after.out" || true
if ! cmp -s "$scratch/before.out" "$scratch/after.out"; then
  echo "before_after.sh: the two answers differ:" >&2
  diff "$scratch/before.out" "$scratch/after.out" | head -n 6 >&2
  exit 1
fi
echo "answers: $(wc -l <"$scratch/after.out") lines, the same from both"

# The CPU time (milliseconds) of the finished children between two `times` outputs; `times`
# runs in this shell, not in a subshell of its own, so that it sees this shell's children.
cpu_between() {
  awk 'FNR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); t[FILENAME] = (u[1] + s[1]) * 60000 + (u[2] + s[2]) * 1000 }
    END { print t[ARGV[2]] - t[ARGV[1]] }' "$1" "$2"
}
micros() { local t=${1/./}; echo $((10#$t)); }

one() {  # program, file of figures: appends "wall_ms cpu_ms"
  local t0 t1
  times >"$scratch/times0"
  t0=$EPOCHREALTIME
  "$1" "${@:3}" >/dev/null 2>&1 || true
  t1=$EPOCHREALTIME
  times >"$scratch/times1"
  awk -v w=$(($(micros "$t1") - $(micros "$t0"))) -v c="$(cpu_between "$scratch/times0" "$scratch/times1")" \
    'BEGIN { printf "%.1f %.1f\n", w / 1000, c }' >>"$2"
}

echo "load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
for ((i = 0; i < 3; i++)); do
  one "$before" /dev/null "$@"
  one "$after" /dev/null "$@"
done
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then
    one "$before" "$scratch/before" "$@"
    one "$after" "$scratch/after" "$@"
  else
    one "$after" "$scratch/after" "$@"
    one "$before" "$scratch/before" "$@"
  fi
done
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"

quartiles() {  # column of the figures file: "median (q1 - q3)"
  cut -d ' ' -f "$1" "$2" | sort -n | awk '{ v[NR] = $1 }
    END { printf "%.1f ms (%.1f - %.1f)", v[int((NR + 1) / 2)], v[int((NR + 3) / 4)], v[int((3 * NR + 1) / 4)] }'
}
for which in before after; do
  echo "$which: $runs runs; wall median $(quartiles 1 "$scratch/$which"); CPU median $(quartiles 2 "$scratch/$which")"
done
for which in before after; do
  echo "raw $which (wall ms/CPU ms, in run order): $(tr ' \n' '/ ' <"$scratch/$which")"
done
