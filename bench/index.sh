#!/usr/bin/env bash
# The catalogue index against a plain search: orvalen-find without the index, with --index and
# with --index-only, and plocate over the plain tree as the floor of a name lookup (it looks up
# the same pattern among the tree's own file names; the small set has no *.txt file on disk, so
# its "|| true" takes plocate's "none found" as an answer), on the many-ZIPs set and the
# many-small set, warm and (where the page cache can be dropped) cold.
# Usage: bench/index.sh [--scale S] [--runs N] [--cold-runs N]
# ORVALEN_BENCH_WORK=folder keeps the trees in folder/index instead of bench/work/index.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
work=${ORVALEN_BENCH_WORK:-"$bench/work"}/index
scale=1
runs=5
coldRuns=3
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) scale=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cold-runs) coldRuns=$2; shift 2 ;;
    *) echo "index.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

"$root/scripts/deps.sh" build bench
cmake -S "$root" -B "$root/build-bench" -G Ninja -DORVALEN_BUILD_BENCH=ON \
  -DORVALEN_BUILD_TESTS=OFF -DORVALEN_BUILD_GUI=OFF >/dev/null
cmake --build "$root/build-bench" -j 2 --target orvalen-find make_corpus >/dev/null
make_corpus=$root/build-bench/bench/make_corpus
mkdir -p "$work"
# Run as installed, stripped: a cold start reads the program from disk, and the debug sections
# of this build would be most of what it reads.
find_bin=$work/orvalen-find
strip -o "$find_bin" "$root/build-bench/cli/orvalen-find"

want=$("$make_corpus" --scale "$scale" --sets zips,small --stamp)
if [ "$(head -n 1 "$work/corpus.txt" 2>/dev/null)" != "$want" ]; then
  echo "Making the corpus ($want) in ${work#"$root"/} ..."
  "$make_corpus" --scale "$scale" --sets zips,small "$work"
fi
cd "$work"

# Dropping the page cache needs root and a writable /proc/sys; otherwise only warm figures.
can_drop=no
if [ "$(id -u)" = 0 ] && sync && echo 3 2>/dev/null >/proc/sys/vm/drop_caches; then can_drop=yes; fi
drop='sync; echo 3 > /proc/sys/vm/drop_caches'

stamp=$(date +%F)
report=$bench/results/$stamp-index.md
# An earlier run of the same day is kept: this one gets the next free number.
n=2
while [ -e "$report" ]; do report=$bench/results/$stamp-index-$n.md; n=$((n + 1)); done
raw=$(mktemp -d)
trap 'rm -rf "$raw"' EXIT
{
  echo "# The catalogue index against a plain search ($stamp)"
  echo
  echo "- Machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(free -g | awk '/Mem:/ {print $2}') GiB, $(uname -sr); load before: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo "- Corpus: $(tr '\n' ';' <corpus.txt | sed 's/;$//; s/;/; /g')."
  echo "- Question: every file entry whose last component matches \`*.txt\`."
  echo "- Program: orvalen-find as built by CMake's default type, stripped as a package installs it."
  echo "- Cold: page cache dropped before each run (\`$drop\`): $can_drop."
  echo "- Command: \`bench/index.sh --scale $scale --runs $runs --cold-runs $coldRuns\`"
  echo
} >"$report"

for set in zips small; do
  index=$work/$set.sqlite
  locatedb=$work/$set.plocate.db
  rm -f "$index" "$index"-wal "$index"-shm
  start=$EPOCHREALTIME
  "$find_bin" --index-file "$index" --update-index "$set" 2>/dev/null
  build=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
  updatedb -l 0 -U "$work/$set" -o "$locatedb"
  # The answers first: the same hits every way, and the hits make_corpus wrote down.
  "$find_bin" '*.txt' "$set" | sort >"$raw/plain" || true
  "$find_bin" --index-file "$index" --index '*.txt' "$set" | sort >"$raw/index" || true
  "$find_bin" --index-file "$index" --index-only '*.txt' "$set" | sort >"$raw/only" || true
  tr '\\' '/' <"$raw/plain" | sort >"$raw/plain-slashes"
  sort "expected/$set.tsv" >"$raw/expected"
  cmp -s "$raw/plain-slashes" "$raw/expected" || { echo "$set: plain answer differs from expected" >&2; exit 1; }
  cmp -s "$raw/plain" "$raw/index" || { echo "$set: --index answer differs" >&2; exit 1; }
  cmp -s "$raw/plain" "$raw/only" || { echo "$set: --index-only answer differs" >&2; exit 1; }
  hits=$(wc -l <"$raw/plain")
  size=$(du -k "$index" | cut -f1)
  {
    echo "## $set"
    echo
    echo "$hits hits, checked the same every way. Index: built by \`--update-index\` in $build s, $size KiB."
    echo
  } >>"$report"
  commands=(
    "$find_bin '*.txt' $set"
    "$find_bin --index-file $index --index '*.txt' $set"
    "$find_bin --index-file $index --index-only '*.txt' $set"
    "plocate -d $locatedb '*.txt' || true"
  )
  names=(plain index index-only plocate)
  args=()
  for i in "${!commands[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
  echo "Warm, $set ..."
  hyperfine --warmup 1 --runs "$runs" --export-markdown "$raw/warm.md" \
    --export-json "$raw/warm-$set.json" "${args[@]}" >/dev/null
  { echo "Warm cache, $runs runs each:"; echo; cat "$raw/warm.md"; echo; } >>"$report"
  if [ "$can_drop" = yes ]; then
    echo "Cold, $set ..."
    hyperfine --prepare "$drop" --runs "$coldRuns" --export-markdown "$raw/cold.md" \
      --export-json "$raw/cold-$set.json" "${args[@]}" >/dev/null
    { echo "Cold cache, $coldRuns runs each:"; echo; cat "$raw/cold.md"; echo; } >>"$report"
  fi
done
{
  echo "## Raw figures (seconds per run)"
  echo
  for json in "$raw"/*.json; do
    echo "- $(basename "$json" .json): $(python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
print("; ".join(r["command"] + ": " + ", ".join("%.3f" % t for t in r["times"]) for r in d["results"]))' "$json")"
  done
} >>"$report"
echo "Written: ${report#"$root"/}"
