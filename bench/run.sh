#!/usr/bin/env bash
# Times orvalen-find against the tools a user has today for finding names inside archives, on a
# corpus that bench/make_corpus builds (the same bytes every time), warm cache, side by side.
#
# Usage: bench/run.sh [--scale S] [--runs N] [--what NAME] [SET...]
#   SET       zips (many ZIPs in a tree), big (one ZIP of 200,000 entries), cabs, rar, ace,
#             7z (7z archives in a tree), tgz (.tar.gz archives in a tree); default all.
#             zips-patterns and big-patterns ask the same question of zips/ and big/ as a
#             regular expression and as a whole-path glob, against the plain glob and
#             ugrep -z -g (not in the default).
#   --scale   corpus scale factor (default 1); the corpus is made again when the scale changes
#   --runs    counted rounds (default 5), after one warm-up round
#   --what    the results file's name: bench/results/<date>-<what>.md (default: the sets)
# ORVALEN_FIND=path times that orvalen-find instead of the one built here (for before/after);
# ORVALEN_BENCH_WORK=folder keeps the corpus there instead of in bench/work.
#
# Before any time is taken, orvalen-find's answer (archive path, tab, entry path, for every file
# entry whose last component matches *.txt) must be the one the corpus builder wrote down, or the
# set is not timed; and every other lister's answer must equal it, or that lister is reported with
# the difference and not timed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench="$root/bench"
work=${ORVALEN_BENCH_WORK:-"$bench/work"}
scale=1
runs=5
what=
sets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) scale=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --what) what=$2; shift 2 ;;
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    zips | big | cabs | rar | ace | 7z | tgz | zips-patterns | big-patterns) sets+=("$1"); shift ;;
    *) echo "run.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[ ${#sets[@]} -gt 0 ] || sets=(zips big cabs rar ace 7z tgz)
[ "$runs" -ge 1 ] 2>/dev/null || { echo "run.sh: --runs needs a number" >&2; exit 2; }
[ -n "$what" ] || what=$(IFS=-; echo "${sets[*]}")

"$root/scripts/deps.sh" build bench
cmake -S "$root" -B "$root/build-bench" -G Ninja -DORVALEN_BUILD_BENCH=ON \
  -DORVALEN_BUILD_TESTS=OFF -DORVALEN_BUILD_GUI=OFF >/dev/null
cmake --build "$root/build-bench" -j 2 --target orvalen-find make_corpus >/dev/null
find_bin=${ORVALEN_FIND:-"$root/build-bench/cli/orvalen-find"}
find_bin=$(cd "$(dirname "$find_bin")" && pwd)/$(basename "$find_bin")
sevenzip=$(command -v 7z || command -v 7zz)
sevenzz=$(command -v 7zz || true)

mkdir -p "$work"
want=$("$root/build-bench/bench/make_corpus" --scale "$scale" --stamp)
if [ "$(head -n 1 "$work/corpus.txt" 2>/dev/null)" != "$want" ]; then
  echo "Making the corpus ($want) in ${work#"$root"/} ..."
  start=$EPOCHREALTIME
  "$root/build-bench/bench/make_corpus" --scale "$scale" "$work"
  echo "  done in $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }') s"
fi

cd "$work"
export LC_ALL=C.UTF-8
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
lib="$bench/lib"

# The commands of one set: names[i] is shown, commands[i] is run by sh in bench/work and prints
# the answer; checked[i] is 0 for the floors, which print no answer, and becomes 2 for a lister
# whose answer differs.
names=()
commands=()
checked=()
add() {
  names+=("$1")
  commands+=("$2")
  checked+=("$3")
}

# The same question in the forms orvalen-find takes: the plain glob first, whose answer the
# others must give. "[.](txt)$" holds no literal text that could turn a name away before RE2.
define_pattern_set() {
  local dir=$1
  add "orvalen-find" "$find_bin '*.txt' $dir" 1
  add "orvalen-find -e, literal" "$find_bin -e '\\.txt\$' $dir" 1
  add "orvalen-find -e, RE2 on every name" "$find_bin -e '[.](txt)\$' $dir" 1
  add "orvalen-find -p" "$find_bin -p '**/*.txt' $dir" 1
  add "orvalen-find -p -e" "$find_bin -p -e '^(.*/)?[^/]*[.]txt\$' $dir" 1
  add "ugrep -z -g" \
    "ugrep -z -r -L -F -g '*.[tT][xX][tT]' -e ORVALEN-NEVER-MATCHES $dir | awk -v from=ugrep -f $lib/hits.awk" 1
}

define_set() {
  names=()
  commands=()
  checked=()
  local set=$1 dir kind=zip
  case "$set" in
    zips-patterns | big-patterns)
      expected=${set%-patterns}
      define_pattern_set "$expected"
      return
      ;;
  esac
  expected=$set
  case "$set" in
    zips) dir=zips ;;
    big) dir=big ;;
    cabs) dir=cabs kind=cab ;;
    rar) dir=rar kind=rar ;;
    ace) dir=ace kind=ace ;;
    7z) dir=sevenzip kind=7z ;;
    tgz) dir=tgz kind=tar ;;
  esac
  local archives="find $dir -type f -iname '*.$kind'"
  [ "$set" != tgz ] || archives="find $dir -type f \( -iname '*.tar.gz' -o -iname '*.tgz' \)"
  local kindOption=
  [ "$kind" = zip ] || kindOption="-k $kind "
  add "orvalen-find" "$find_bin $kindOption'*.txt' $dir" 1
  case "$kind" in
    zip)
      add "unzip -Z1, per archive" \
        "$archives -exec $lib/each.sh unzip -Z1 -- {} + | awk -v from=lines -f $lib/hits.awk" 1
      add "bsdtar -tf, per archive" \
        "$archives -exec $lib/each.sh bsdtar -tf -- {} + | awk -v from=lines -f $lib/hits.awk" 1
      add "7z l, one process" \
        "$archives > $scratch/list && $sevenzip l -slt -an -ai@$scratch/list | awk -v from=7z -f $lib/hits.awk" 1
      add "ugrep -z" \
        "ugrep -z -r -L -F -g '*.[tT][xX][tT]' -e ORVALEN-NEVER-MATCHES $dir | awk -v from=ugrep -f $lib/hits.awk" 1
      ;;
    rar)
      add "bsdtar -tf, per archive" \
        "$archives -exec $lib/each.sh bsdtar -tf -- {} + | awk -v from=lines -f $lib/hits.awk" 1
      add "7z l, one process" \
        "$archives > $scratch/list && $sevenzip l -slt -an -ai@$scratch/list | awk -v from=7z -f $lib/hits.awk" 1
      ;;
    7z)
      # The same reading on one thread: what the work itself costs, apart from reading in parallel.
      add "orvalen-find -j 1" "$find_bin -j 1 $kindOption'*.txt' $dir" 1
      add "7z l, one process" \
        "$archives > $scratch/list && $sevenzip l -slt -an -ai@$scratch/list | awk -v from=7z -f $lib/hits.awk" 1
      if [ -n "$sevenzz" ] && [ "$sevenzz" != "$sevenzip" ]; then
        add "7zz l, one process" \
          "$archives > $scratch/list && $sevenzz l -slt -an -ai@$scratch/list | awk -v from=7z -f $lib/hits.awk" 1
      fi
      add "bsdtar -tf, per archive" \
        "$archives -exec $lib/each.sh bsdtar -tf -- {} + | awk -v from=lines -f $lib/hits.awk" 1
      ;;
    tar)
      add "bsdtar -tf, per archive" \
        "$archives -exec $lib/each.sh bsdtar -tf -- {} + | awk -v from=lines -f $lib/hits.awk" 1
      add "tar -tzf, per archive" \
        "$archives -exec $lib/each.sh tar -tzf -- {} + | awk -v from=lines -f $lib/hits.awk" 1
      add "floor: gzip -dc | tar -t, per archive" \
        "$archives -exec $lib/each.sh $lib/gunzip-list.sh -- {} + | awk -v from=lines -f $lib/hits.awk" 1
      add "floor: gzip -dc, one process" "$archives -exec gzip -dc {} + > /dev/null" 0
      ;;
    cab)
      add "cabextract -l, one process" \
        "$archives -exec cabextract -l {} + | awk -v from=cabextract -f $lib/hits.awk" 1
      add "bsdtar -tf, per archive" \
        "$archives -exec $lib/each.sh bsdtar -tf -- {} + | awk -v from=lines -f $lib/hits.awk" 1
      add "7z l, one process" \
        "$archives > $scratch/list && $sevenzip l -slt -an -ai@$scratch/list | awk -v from=7z -f $lib/hits.awk" 1
      ;;
  esac
  add "floor: find (the walk alone)" "find $dir" 0
  add "floor: cat every archive byte" "$archives -exec cat {} + > /dev/null" 0
}

set_title() {
  case "$1" in
    zips) echo "Many ZIPs in a tree (zips/)" ;;
    big) echo "One ZIP of many entries (big/huge.zip, ZIP64)" ;;
    cabs) echo "Cabinets made by gcab (cabs/)" ;;
    rar) echo "RAR archives, half RAR 1.5-4, half RAR5 (rar/)" ;;
    ace) echo "ACE archives (ace/)" ;;
    7z) echo "7z archives in a tree, made by 7-Zip (sevenzip/)" ;;
    tgz) echo ".tar.gz archives in a tree, made by GNU tar and gzip (tgz/)" ;;
    zips-patterns) echo "Regular expressions and whole paths on many ZIPs (zips/)" ;;
    big-patterns) echo "Regular expressions and whole paths on one ZIP of many entries (big/huge.zip)" ;;
  esac
}

# Answers compare as sorted lines with "/" between the components of entry paths.
normalise() {
  awk -F '\t' 'BEGIN { OFS = "\t" } { gsub(/\\/, "/", $2); print }' | LC_ALL=C sort
}

# Checks every answer of the set and prints what differs; fails when orvalen-find's does.
check_answers() {
  local set=$1 i ok=0 wrong=0
  LC_ALL=C sort "expected/$expected.tsv" >"$scratch/expected"
  sh -c "${commands[0]}" 2>"$scratch/err" | normalise >"$scratch/ours" || true
  if ! cmp -s "$scratch/ours" "$scratch/expected"; then
    echo "  orvalen-find's answer differs from the corpus's list of hits:"
    diff "$scratch/expected" "$scratch/ours" | head -n 6 | sed 's/^/    /'
    ok=1
  fi
  for ((i = 1; i < ${#names[@]}; i++)); do
    [ "${checked[i]}" = 1 ] || continue
    sh -c "${commands[i]}" 2>"$scratch/err" | normalise >"$scratch/theirs" || true
    if ! cmp -s "$scratch/theirs" "$scratch/ours"; then
      checked[i]=2
      wrong=1
      {
        echo "${names[i]} gives another answer than orvalen-find, and is not timed (diff ours theirs):"
        diff "$scratch/ours" "$scratch/theirs" | head -n 6 | sed 's/^/    /'
      } | tee -a "$scratch/wrong" | sed 's/^/  /'
    fi
  done
  [ $ok -ne 0 ] || echo "  answers: $(wc -l <"$scratch/ours") hits, the same from every lister$([ $wrong -eq 0 ] || echo " but the ones above")"
  return $ok
}

micros() { local t=${1/./}; echo $((10#$t)); }

# The CPU time (user + system, milliseconds) of the finished children, from two \`times\` outputs.
cpu_between() {
  awk 'FNR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); t[FILENAME] = (u[1] + s[1]) * 60000 + (u[2] + s[2]) * 1000 }
    END { print t[ARGV[2]] - t[ARGV[1]] }' "$1" "$2"
}

# One timed run: wall time (microseconds), peak resident memory (KB) of the largest process and
# CPU time (milliseconds) of all its processes. \`times\` runs in this shell, not a subshell of
# its own, so that it sees this shell's children.
time_once() {
  local start end
  times >"$scratch/times0"
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$scratch/mem" sh -c "$1" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  times >"$scratch/times1"
  echo "$(($(micros "$end") - $(micros "$start"))) $(tail -n 1 "$scratch/mem") $(cpu_between "$scratch/times0" "$scratch/times1")"
}

# Whether a figure meets its target: "met" or "NOT met".
verdict() {
  awk -v v="$1" -v op="$2" -v lim="$3" 'BEGIN {
    ok = (op == ">=") ? v >= lim : (op == ">") ? v > lim : v <= lim
    print ok ? "met" : "NOT met" }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

machine_line() {
  local cpu
  cpu=$(awk -F ': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  echo "nproc $(nproc), CPU \"$cpu\", kernel $(uname -r), $(free -g | awk '/^Mem:/ { print $2 }') GiB memory"
}

load_now() { cut -d ' ' -f 1-3 /proc/loadavg; }

stamp=$(date +%F)
mkdir -p "$bench/results"
report="$bench/results/$stamp-$what.md"
version=$("$find_bin" --version)
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
load_start=$(load_now)
{
  echo "# orvalen-find against the listers a user has today ($stamp)"
  echo
  echo "- Machine: $(machine_line)."
  echo "- Load average (1, 5, 15 min) at the start: $load_start."
  echo "- $version, commit $commit; $(unzip -v | head -n 1 | cut -d ' ' -f 1-2), $(bsdtar --version | cut -d ' ' -f 1-2,4-5), $($sevenzip | grep -m 1 -o '7-Zip[^:]*' | sed 's/ *$//'), $(ugrep --version | head -n 1 | cut -d ' ' -f 1-2), $(cabextract --version)."
  echo "- Corpus (bench/make_corpus, fixed seed): $(tr '\n' ';' <corpus.txt | sed 's/;$//; s/;/; /g')."
  echo "- Command: \`bench/run.sh --scale $scale --runs $runs ${sets[*]}\`"
  echo "- Method: warm cache; one warm-up round, then $runs rounds; in each round every command runs"
  echo "  once, in turn, starting one further along each round. Wall time from the shell's clock"
  echo "  around \`/usr/bin/time -f %M sh -c COMMAND\` (peak resident memory of the largest process),"
  echo "  CPU time (user + system of all its processes) from the shell's \`times\`; both less the"
  echo "  median of \`sh -c :\` under the same wrapper. A ratio is the command's wall time over"
  echo "  orvalen-find's in the same round, median over the rounds. Every answer was checked first."
} >"$report"

failed=0
for set in "${sets[@]}"; do
  define_set "$set"
  echo
  echo "== $(set_title "$set")"
  : >"$scratch/wrong"
  if ! check_answers "$set"; then
    echo "  not timed: the answers differ"
    printf '\n## %s\n\nNot timed: the answers differ.\n' "$(set_title "$set")" >>"$report"
    failed=1
    continue
  fi
  count=${#names[@]}
  : >"$scratch/raw"
  for ((round = 0; round <= runs; round++)); do
    [ ! -t 1 ] || printf '\r  round %d of %d (0 is the warm-up)' "$round" "$runs"
    for ((k = 0; k <= count; k++)); do
      i=$(((k + round) % (count + 1)))
      if [ "$i" -eq "$count" ]; then
        read -r us kb ms < <(time_once ":")
      elif [ "${checked[i]}" = 2 ]; then
        continue
      else
        read -r us kb ms < <(time_once "${commands[i]}")
      fi
      [ "$round" -eq 0 ] || echo "$i $round $us $kb $ms" >>"$scratch/raw"
    done
  done
  [ ! -t 1 ] || printf '\r\033[K'
  harness=$(awk -v c="$count" '$1 == c { print $3 }' "$scratch/raw" | median)
  harness_cpu=$(awk -v c="$count" '$1 == c { print $5 }' "$scratch/raw" | median)

  table="| lister | median wall | min - max wall | median CPU | peak memory | wall / orvalen-find |"
  table+=$'\n'"|---|---:|---:|---:|---:|---:|"
  fastest_peer='' fastest_ratio='' find_ratio='' cat_ratio='' cab_ratio='' unpack_ratio='' gunzip_ratio=''
  forms=()
  for ((i = 0; i < count; i++)); do
    [ "${checked[i]}" != 2 ] || continue
    times=$(awk -v i="$i" -v h="$harness" '$1 == i { t = $3 - h; print (t > 0 ? t : 1) }' "$scratch/raw")
    med=$(echo "$times" | median)
    min=$(echo "$times" | sort -n | head -n 1)
    max=$(echo "$times" | sort -n | tail -n 1)
    mem=$(awk -v i="$i" '$1 == i { print $4 }' "$scratch/raw" | median)
    cpu=$(awk -v i="$i" -v h="$harness_cpu" '$1 == i { t = $5 - h; print (t > 0 ? t : 0) }' "$scratch/raw" | median)
    ratio=$(awk -v i="$i" -v h="$harness" '
      { t = $3 - h; if (t <= 0) t = 1 }
      $1 == 0 { ours[$2] = t } $1 == i { theirs[$2] = t }
      END { for (r in theirs) print theirs[r] / ours[r] }' "$scratch/raw" | median)
    row=$(awk -v n="${names[i]}" -v med="$med" -v min="$min" -v max="$max" -v cpu="$cpu" -v mem="$mem" -v r="$ratio" '
      BEGIN { printf "| %s | %.1f ms | %.1f - %.1f ms | %.0f ms | %.1f MB | %.2f |", n, med / 1000, min / 1000, max / 1000, cpu, mem / 1024, r }')
    table+=$'\n'"$row"
    case "${names[i]}" in
      orvalen-find) ;;
      orvalen-find*) forms+=("${names[i]}=$ratio") ;;
      "floor: find"*) find_ratio=$ratio ;;
      "floor: cat"*) cat_ratio=$ratio ;;
      "floor: gzip -dc | tar"*) unpack_ratio=$ratio ;;
      "floor: gzip -dc, one"*) gunzip_ratio=$ratio ;;
      *)
        [[ "${names[i]}" != cabextract* ]] || cab_ratio=$ratio
        if [ -z "$fastest_ratio" ] || awk -v a="$ratio" -v b="$fastest_ratio" 'BEGIN { exit !(a < b) }'; then
          fastest_ratio=$ratio fastest_peer=${names[i]}
        fi
        ;;
    esac
  done

  targets=()
  case "$set" in
    zips)
      targets+=("fastest peer ($fastest_peer) takes $(printf '%.1f' "$fastest_ratio") times as long as orvalen-find (target at least 20): $(verdict "$fastest_ratio" ">=" 20)")
      targets+=("orvalen-find takes $(awk -v r="$find_ratio" 'BEGIN { printf "%.2f", 1 / r }') times the find floor (target at most 3): $(verdict "$(awk -v r="$find_ratio" 'BEGIN { print 1 / r }')" "<=" 3)")
      ;;
    big)
      targets+=("fastest peer ($fastest_peer) takes $(printf '%.1f' "$fastest_ratio") times as long as orvalen-find (target at least 10): $(verdict "$fastest_ratio" ">=" 10)")
      targets+=("orvalen-find takes $(awk -v r="$cat_ratio" 'BEGIN { printf "%.2f", 1 / r }') times the cat floor (target at most 3): $(verdict "$(awk -v r="$cat_ratio" 'BEGIN { print 1 / r }')" "<=" 3)")
      ;;
    cabs)
      targets+=("cabextract -l takes $(printf '%.2f' "$cab_ratio") times as long as orvalen-find (target above 1): $(verdict "$cab_ratio" ">" 1)")
      ;;
    7z)
      targets+=("fastest peer ($fastest_peer) takes $(printf '%.1f' "$fastest_ratio") times as long as orvalen-find (target at least 10): $(verdict "$fastest_ratio" ">=" 10)")
      ;;
    tgz)
      targets+=("orvalen-find takes $(awk -v r="$unpack_ratio" 'BEGIN { printf "%.2f", 1 / r }') times the decompression floor gzip -dc | tar -t (target at most 1.3): $(verdict "$(awk -v r="$unpack_ratio" 'BEGIN { print 1 / r }')" "<=" 1.3)")
      targets+=("orvalen-find takes $(awk -v r="$gunzip_ratio" 'BEGIN { printf "%.2f", 1 / r }') times gzip -dc alone (no target)")
      ;;
    zips-patterns | big-patterns)
      for form in "${forms[@]}"; do
        targets+=("${form%=*} takes $(printf '%.2f' "${form##*=}") times as long as the plain glob (target at most 1.5): $(verdict "${form##*=}" "<=" 1.5)")
      done
      [ -z "$fastest_peer" ] ||
        targets+=("$fastest_peer takes $(printf '%.1f' "$fastest_ratio") times as long as orvalen-find's plain glob")
      ;;
  esac

  {
    printf '\n## %s\n\n%s\n\n' "$(set_title "$set")" "$table"
    for t in "${targets[@]}"; do echo "- $t"; done
    [ ${#targets[@]} -eq 0 ] || echo
    if [ -s "$scratch/wrong" ]; then
      echo '```'
      cat "$scratch/wrong"
      echo '```'
      echo
    fi
    echo "Harness cost subtracted: $(awk -v h="$harness" 'BEGIN { printf "%.1f", h / 1000 }') ms wall, $harness_cpu ms CPU. Commands, run by \`sh -c\` in bench/work:"
    echo
    for ((i = 0; i < count; i++)); do
      shown=${commands[i]//$scratch/<tmp>}
      echo "- ${names[i]}: \`${shown//$root/<repo>}\`"
    done
    echo
    echo "Raw figures (command index, round, wall microseconds and CPU milliseconds before subtraction, peak KB):"
    echo
    echo '```'
    awk '{ print $1, $2, $3, $5, $4 }' "$scratch/raw" | sort -k1,1n -k2,2n
    echo '```'
  } >>"$report"
  echo "$table" | sed 's/^/  /'
  for t in "${targets[@]}"; do echo "  - $t"; done
done

echo "- Load average at the end: $(load_now)." >>"$report"
echo
echo "Written: ${report#"$root"/}"
exit $failed
