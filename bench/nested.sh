#!/usr/bin/env bash
# Times orvalen-find --nested against ugrep -z on a tree of ZIPs that hold inner ZIPs: each outer
# ZIP holds four inner ZIPs of 100 text files, two stored (as zip stores a .zip by default) and
# two deflated, beside files of its own. Same question to both: every file entry named *.txt,
# one level of archives inside archives. Both answers are checked against each other before
# anything is timed.
#
# Usage: bench/nested.sh [OUTER_ZIPS] (default 100)
# ORVALEN_FIND=path times that orvalen-find (default: build-test's); RUNS=n counted runs (5);
# ORVALEN_BENCH_WORK=folder keeps the tree there instead of in bench/work.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
outer=${1:-100}
runs=${RUNS:-5}
find_bin=${ORVALEN_FIND:-"$root/build-test/cli/orvalen-find"}
work=${ORVALEN_BENCH_WORK:-"$root/bench/work"}/nested-$outer
for tool in zip ugrep hyperfine; do
  command -v "$tool" >/dev/null || { echo "nested.sh: $tool is needed (scripts/deps.sh bench)" >&2; exit 2; }
done
[ -x "$find_bin" ] || { echo "nested.sh: no $find_bin; build it first" >&2; exit 2; }

if [ ! -f "$work/done" ]; then
  echo "Making $outer outer ZIPs in ${work#"$root"/} ..."
  rm -rf "$work" && mkdir -p "$work/src" "$work/tree"
  (
    cd "$work/src"
    for i in 1 2 3 4; do
      mkdir -p "inner$i/docs"
      for f in $(seq 1 100); do
        # Text that deflates as real text does, different in every file.
        seq "$f" "$((f + 400))" | sed "s/^/inner $i line /" > "inner$i/docs/note$f.txt"
      done
      (cd "inner$i" && zip -qr "../inner$i.zip" docs)
    done
    seq 1 300 > own.txt
    for o in $(seq 1 "$outer"); do
      d="$work/tree/part$((o % 10))"
      mkdir -p "$d"
      rm -f "$d/outer$o.zip"
      zip -q "$d/outer$o.zip" inner1.zip inner2.zip own.txt
      zip -q -n .none "$d/outer$o.zip" inner3.zip inner4.zip
    done
  )
  touch "$work/done"
fi

tree="$work/tree"
ours=$(mktemp) theirs=$(mktemp)
trap 'rm -f "$ours" "$theirs"' EXIT
"$find_bin" --nested '*.txt' "$tree" | LC_ALL=C sort > "$ours"
# ugrep lists every file entry named *.txt that lacks a text no file holds, as the other
# benchmarks ask it: outer{inner.zip:docs/x.txt} or outer{own.txt}, turned into orvalen-find's form.
ugrep_args=(-z --zmax=2 -r -L -F -g '*.[tT][xX][tT]' -e ORVALEN-NEVER-MATCHES)
ugrep "${ugrep_args[@]}" "$tree" |
  sed -E 's#^([^{]*)\{([^:}]*):([^}]*)\}$#\1\t\2\\\\\3#; s#^([^{]*)\{([^}]*)\}$#\1\t\2#' |
  awk -F'\t' -v OFS='\t' '{ gsub("/", "\\", $2); print }' | LC_ALL=C sort > "$theirs"
if ! cmp -s "$ours" "$theirs"; then
  echo "nested.sh: the answers differ:" >&2
  diff "$ours" "$theirs" | head -20 >&2
  exit 1
fi
hits=$(wc -l < "$ours")
echo "Both answers agree: $hits hits."

date=$(date +%Y-%m-%d)
result="$root/bench/results/$date-nested.md"
{
  echo "# orvalen-find --nested against ugrep -z: $outer outer ZIPs, $hits hits"
  echo
  echo "Machine: $(nproc) cores, $(awk '/model name/ { sub(/.*: /, ""); print; exit }' /proc/cpuinfo)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; warm cache."
  echo "Command: bench/nested.sh $outer (RUNS=$runs)"
  echo
} > "$result"
hyperfine -i --warmup 1 --runs "$runs" --export-markdown "$result.table" \
  -n "orvalen-find --nested" "'$find_bin' --nested '*.txt' '$tree'" \
  -n "ugrep -z --zmax=2" "ugrep ${ugrep_args[*]@Q} '$tree'"
cat "$result.table" >> "$result" && rm "$result.table"
echo "Written to ${result#"$root"/}"
