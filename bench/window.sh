#!/usr/bin/env bash
# The window against the engine: one search over the same large tree from the window (offscreen)
# and from orvalen-find, and the memory of a million rows in the window's list.
# Usage: bench/window.sh [BUILD_DIR] [sort|filter]   (default: build). Raw figures go to
# bench/results/. With "sort" it times only the sort commands on a million rows instead (found,
# and made up); with "filter", each key typed into the result filter on a million rows.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mode=${2:-search}
runs=${RUNS:-5}
work=bench/work/window
cmake --build "$build" --target orvalen-window-bench orvalen-find >/dev/null
find_tool=$build/cli/orvalen-find
window_tool=$build/bench/orvalen-window-bench

# Templates: a small archive of 40 entries (10 named *.txt), and one of 10000 *.txt entries in
# 20 folders.
make_templates() {
  local t=$work/templates
  rm -rf "$t" && mkdir -p "$t/small" "$t/large"
  (cd "$t/small" && for i in $(seq 1 10); do : >"notes$i.txt"; : >"image$i.png"; : >"data$i.bin"; : >"page$i.html"; done &&
    zip -qr ../small.zip .)
  (cd "$t/large" && for d in $(seq 1 20); do mkdir "folder$d"; for f in $(seq 1 500); do : >"folder$d/file$f.txt"; done; done &&
    zip -qr ../large.zip .)
}

# 1000 folders in two levels, each with 10 archives and 20 other files: 10000 archives.
make_large_tree() {
  local root=$work/large-tree
  rm -rf "$root"
  for a in $(seq 1 50); do
    for b in $(seq 1 20); do
      local dir=$root/d$a/e$b
      mkdir -p "$dir"
      for z in $(seq 1 10); do cp "$work/templates/small.zip" "$dir/archive$z.zip"; done
      for f in $(seq 1 20); do : >"$dir/other$f.dat"; done
    done
  done
}

# 100 archives of 10000 matching entries each: a million rows.
make_million_tree() {
  local root=$work/million
  rm -rf "$root" && mkdir -p "$root"
  for z in $(seq 1 100); do cp "$work/templates/large.zip" "$root/a$z.zip"; done
}

[ -f "$work/templates/large.zip" ] || make_templates
[ -d "$work/million" ] || make_million_tree
mkdir -p bench/results

# The machine and the commit, at the head of every results file.
about_run() {
  echo "# machine: $(uname -srm); $(nproc) cores; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'); load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "# commit: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
}

# The window on the million rows found, then on a million made-up ones: the options for each.
on_million_rows() {
  local found=$1 made_up=$2
  echo "# found:     QT_QPA_PLATFORM=offscreen $window_tool --show $found '*.txt' $work/million"
  echo "# made up:   QT_QPA_PLATFORM=offscreen $window_tool --show $made_up --synthetic 1000000"
  # shellcheck disable=SC2086  # the options are words
  QT_QPA_PLATFORM=offscreen "$window_tool" --show $found '*.txt' "$work/million" 2>/dev/null | grep -v '^status'
  # shellcheck disable=SC2086
  QT_QPA_PLATFORM=offscreen "$window_tool" --show $made_up --synthetic 1000000 2>/dev/null
}

if [ "$mode" = sort ]; then
  out=bench/results/sort-$(date -u +%Y%m%d-%H%M%S).txt
  {
    about_run
    echo "# ms: the sort command alone (wall); cpu_ms: its processor time; with_window_turn_ms: and the list's next turn"
    on_million_rows --sort ""
  } | tee "$out"
  echo "written to $out"
  exit 0
fi

if [ "$mode" = filter ]; then
  out=bench/results/filter-$(date -u +%Y%m%d-%H%M%S).txt
  {
    about_run
    echo "# each key typed, then erased, on the rows as found, then sorted by name; one row selected"
    echo "# cpu_ms: the key's processor time; with_window_turn_cpu_ms: and the list's next turn (its layout)"
    on_million_rows "--filter file12." "--filter ab1"
  } | tee "$out"
  # The slowest key with its window turn, which is what a user waits for.
  echo "slowest key, processor time with the window's turn: $(grep -o 'with_window_turn_cpu_ms=[0-9.]*' "$out" |
    cut -d= -f2 | sort -n | tail -1) ms" | tee -a "$out"
  echo "written to $out"
  exit 0
fi

[ -d "$work/large-tree" ] || make_large_tree
out=bench/results/window-$(date -u +%Y%m%d-%H%M%S).txt
{
  about_run
  echo "# engine: $find_tool '*.txt' $work/large-tree >/dev/null"
  echo "# window: QT_QPA_PLATFORM=offscreen $window_tool --show '*.txt' $work/large-tree"
  echo "# memory: QT_QPA_PLATFORM=offscreen $window_tool [--show] '*.txt' $work/million"
  TIMEFORMAT=%R
  "$find_tool" '*.txt' "$work/large-tree" >/dev/null || true  # warm the file cache
  for i in $(seq 1 "$runs"); do
    t=$( { time "$find_tool" '*.txt' "$work/large-tree" >/dev/null; } 2>&1 )
    echo "engine run $i: seconds=$t"
    echo "window run $i: $(QT_QPA_PLATFORM=offscreen "$window_tool" --show '*.txt' "$work/large-tree" 2>/dev/null | head -1)"
  done
  echo "million shown:  $(QT_QPA_PLATFORM=offscreen "$window_tool" --show '*.txt' "$work/million" 2>/dev/null | head -1)"
  echo "million hidden: $(QT_QPA_PLATFORM=offscreen "$window_tool" '*.txt' "$work/million" 2>/dev/null | head -1)"
} | tee "$out"
# Medians of the timed runs.
median() { grep "^$1 run" "$out" | grep -o 'seconds=[0-9.]*' | cut -d= -f2 | sort -n |
  awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
engine=$(median engine)
window=$(median window)
echo "median: engine $engine s, window $window s, window/engine $(awk "BEGIN { printf \"%.2f\", $window / $engine }")" |
  tee -a "$out"
echo "written to $out"
