#!/usr/bin/env bash
# Times orvalen-find's folder search against its file search on two ZIPs whose central
# directories hold 16 MiB each (bench/make_catalogues): a tree as archives hold one, and entries
# whose deep paths share nothing. Each pattern is timed both ways in turn, warm cache.
#
# Usage: bench/folders.sh [--runs N]
#   --runs    counted rounds (default 5), after one warm-up round
# ORVALEN_FIND=path times that orvalen-find instead of the one built here (for before/after);
# ORVALEN_BENCH_WORK=folder keeps the catalogues there instead of in bench/work.
#
# Before any time is taken, `orvalen-find '*'` must list every file and `orvalen-find -d '*'`
# every distinct folder that make_catalogues wrote down. The report goes to
# bench/results/<date>-folders.md.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=${ORVALEN_BENCH_WORK:-"$root/bench/work"}/catalogues
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "folders.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[ "$runs" -ge 1 ] 2>/dev/null || { echo "folders.sh: --runs needs a number" >&2; exit 2; }

"$root/scripts/deps.sh" build bench
cmake -S "$root" -B "$root/build-bench" -G Ninja -DORVALEN_BUILD_BENCH=ON \
  -DORVALEN_BUILD_TESTS=OFF -DORVALEN_BUILD_GUI=OFF >/dev/null
cmake --build "$root/build-bench" -j 2 --target orvalen-find make_catalogues >/dev/null
find_bin=${ORVALEN_FIND:-"$root/build-bench/cli/orvalen-find"}
find_bin=$(cd "$(dirname "$find_bin")" && pwd)/$(basename "$find_bin")
if [ ! -s "$work/catalogues.txt" ]; then
  mkdir -p "$work"
  echo "Making the catalogues in ${work#"$root"/} ..."
  "$root/build-bench/bench/make_catalogues" "$work"
fi
cd "$work"
export LC_ALL=C.UTF-8
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

micros() { local t=${1/./}; echo $((10#$t)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The CPU time (user + system, milliseconds) of the finished children, from two `times` outputs.
cpu_between() {
  awk 'FNR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); t[FILENAME] = (u[1] + s[1]) * 60000 + (u[2] + s[2]) * 1000 }
    END { print t[ARGV[2]] - t[ARGV[1]] }' "$1" "$2"
}

# One sample: the command run $reps times, output thrown away; wall microseconds and CPU
# milliseconds (user and system) per run. The machine is shared: CPU time is what the ratios
# compare. `times` runs in this shell, so that it sees this shell's children.
reps=10
time_sample() {
  local start end k
  times >"$scratch/times0"
  start=$EPOCHREALTIME
  for ((k = 0; k < reps; k++)); do "$@" >/dev/null 2>&1 || true; done
  end=$EPOCHREALTIME
  times >"$scratch/times1"
  awk -v w="$(($(micros "$end") - $(micros "$start")))" -v c="$(cpu_between "$scratch/times0" "$scratch/times1")" \
    -v n="$reps" 'BEGIN { printf "%.0f %.2f", w / n, c / n }'
}

# Peak resident KB of one run.
peak_kb() {
  /usr/bin/time -f %M -o "$scratch/mem" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$scratch/mem"
}

patterns=('no-such-name' '*_1*' '*')
report="$root/bench/results/$(date +%Y-%m-%d)-folders.md"
{
  echo "# Folder search against file search on 16 MiB catalogues"
  echo
  echo "- Machine: nproc $(nproc), CPU \"$(awk -F ': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)\", kernel $(uname -r)"
  echo "- Load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
  echo "- orvalen-find: \`${find_bin#"$root"/}\` ($("$find_bin" --version))"
  echo "- Command: \`bench/folders.sh --runs $runs\`; each timed command is"
  echo "  \`orvalen-find [-d] PATTERN SET >/dev/null\` in bench/work/catalogues. A sample runs it"
  echo "  $reps times: CPU time (user and system) from the shell's \`times\`, wall time from its clock,"
  echo "  per run. One warm-up round, then $runs rounds of both commands in turn; medians. The ratio"
  echo "  is the folder search's CPU time over the file search's, per round, median. Peak memory:"
  echo "  one run under \`/usr/bin/time -f %M\`."
  echo
  echo "| set | files | folders | catalogue | pattern | answer, file / folder | CPU, file / folder | wall, file / folder | folder / file | peak memory, file / folder |"
  echo "|---|---:|---:|---:|---|---:|---:|---:|---:|---:|"
} >"$report.tmp"

# orvalen-find's answer; no hit (status 1) is an answer too.
answer() { "$find_bin" "$@" || [ $? -eq 1 ]; }

# A byte count as text: "0 B", "12 KB", "3.4 MB".
Size() {
  awk -v b="$1" 'BEGIN { if (b < 1024) printf "%d B", b; else if (b < 1048576) printf "%.0f KB", b / 1024; else printf "%.1f MB", b / 1048576 }'
}

worst=0
unlike=()
while read -r set files folders bytes; do
  got_files=$(answer '*' "$set" | wc -l)
  got_folders=$(answer -d '*' "$set" | wc -l)
  if [ "$got_files" != "$files" ] || [ "$got_folders" != "$folders" ]; then
    echo "folders.sh: $set: listed $got_files files and $got_folders folders, not $files and $folders" >&2
    exit 1
  fi
  for pattern in "${patterns[@]}"; do
    file_out=$(answer "$pattern" "$set" | wc -c)
    folder_out=$(answer -d "$pattern" "$set" | wc -c)
    : >"$scratch/raw"
    for ((round = 0; round <= runs; round++)); do
      file=$(time_sample "$find_bin" "$pattern" "$set")
      folder=$(time_sample "$find_bin" -d "$pattern" "$set")
      [ "$round" -eq 0 ] || echo "$file $folder" >>"$scratch/raw"
    done
    file_kb=$(peak_kb "$find_bin" "$pattern" "$set")
    folder_kb=$(peak_kb "$find_bin" -d "$pattern" "$set")
    file_wall=$(awk '{ print $1 / 1000 }' "$scratch/raw" | median)
    folder_wall=$(awk '{ print $3 / 1000 }' "$scratch/raw" | median)
    file_cpu=$(awk '{ print $2 }' "$scratch/raw" | median)
    folder_cpu=$(awk '{ print $4 }' "$scratch/raw" | median)
    ratio=$(awk '{ print $4 / ($2 > 0 ? $2 : 0.01) }' "$scratch/raw" | median)
    # A folder answer many times the file answer is no like-for-like comparison.
    if [ "$folder_out" -le $((10 * file_out + 4096)) ]; then
      worst=$(awk -v a="$worst" -v b="$ratio" 'BEGIN { print (b > a) ? b : a }')
    else
      unlike+=("$set \`$pattern\`")
    fi
    printf '| %s | %s | %s | %.1f MiB | `%s` | %s / %s | %.1f / %.1f ms | %.1f / %.1f ms | %.2f | %.1f / %.1f MB |\n' \
      "$set" "$files" "$folders" "$(awk -v b="$bytes" 'BEGIN { print b / 1048576 }')" "$pattern" \
      "$(Size "$file_out")" "$(Size "$folder_out")" "$file_cpu" "$folder_cpu" "$file_wall" \
      "$folder_wall" "$ratio" \
      "$(awk -v k="$file_kb" 'BEGIN { print k / 1024 }')" \
      "$(awk -v k="$folder_kb" 'BEGIN { print k / 1024 }')" >>"$report.tmp"
    sed 's/^/    /' "$scratch/raw" >"$scratch/raw-$set-${#pattern}"
    { echo; echo "Raw, $set \`$pattern\` (per run, file: wall us, CPU ms; folder: wall us, CPU ms):"; echo
      cat "$scratch/raw-$set-${#pattern}"; } >>"$scratch/raws"
  done
done <catalogues.txt
{
  echo
  echo "Target: folder search within 3 times the file search's time with the same pattern:"
  echo "$(awk -v w="$worst" 'BEGIN { printf "worst ratio %.2f, %s", w, (w <= 3 ? "met" : "NOT met") }')."
  if [ ${#unlike[@]} -gt 0 ]; then
    echo "Left out of the target, their folder answer being over ten times the file answer:"
    echo "${unlike[*]}."
  fi
  echo "Load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)."
  cat "$scratch/raws"
} >>"$report.tmp"
mv "$report.tmp" "$report"
cat "$report"
