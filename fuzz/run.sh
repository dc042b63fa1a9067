#!/usr/bin/env bash
# Runs the fuzz targets for as long as asked, two at a time by default, and prints their figures.
#
#   fuzz/run.sh [--time SECONDS] [--jobs N] [--build DIR] [--smoke] [TARGET...]
#
# TARGET is one of those fuzz/targets.txt lists (default: all of them). Without --build the
# targets are built in build-fuzz with clang. Each target keeps the inputs it found in
# DIR/fuzz-work/TARGET/corpus, so later runs go on from there; --smoke uses a fresh folder that
# is removed afterwards (the CTest entries do this). Seeds: the byte-built fixtures written at
# build time, and the real archives of ../shared/corpus (or $ORVALEN_CORPUS) when present.
# Findings are written as DIR/fuzz-work/TARGET/crash-* (or leak-, timeout-, oom-); the exit
# status is 1 when any target found something.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

seconds=60
jobs=2
build=""
smoke=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --smoke) smoke=1; shift ;;
    -h|--help) sed -n '2,${/^#/!q;p}' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
mapfile -t listed < <(grep -Ev '^[[:space:]]*(#|$)' "$root/fuzz/targets.txt")
[ ${#targets[@]} -gt 0 ] || targets=("${listed[@]}")
for target in "${targets[@]}"; do
  if [[ " ${listed[*]} " != *" $target "* ]]; then
    echo "run.sh: no fuzz target '$target'; fuzz/targets.txt lists: ${listed[*]}" >&2
    exit 2
  fi
done

if [ -z "$build" ]; then
  build="$root/build-fuzz"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DORVALEN_FUZZ=ON \
    -DORVALEN_BUILD_GUI=OFF -DORVALEN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target orvalen_fuzz_seed_files \
    $(printf '%s_fuzzer ' "${targets[@]}")
fi
corpus="${ORVALEN_CORPUS:-$root/../shared/corpus}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The shared corpus folders whose archives seed a target.
shared_folders() {
  case "$1" in
    zip|ace|cab) echo "$1" ;;
    rar) echo "rar4 rar5" ;;
    sevenzip) echo "7z" ;;
    libarchive) echo "7z tar iso" ;;
    archive) echo "zip rar4 rar5 ace cab 7z tar iso zipfamily" ;;
  esac
}

run_one() {
  local target="$1" work="$build/fuzz-work/$1"
  local binary="$build/fuzz/${target}_fuzzer"
  [ -x "$binary" ] || { echo "$target: no fuzzer at $binary" >&2; return 2; }
  mkdir -p "$work"
  local live="$work/corpus"
  if [ "$smoke" = 1 ]; then live="$(mktemp -d "$work/smoke.XXXXXX")"; fi
  mkdir -p "$live"

  # Links to the real archives only: the expected listings beside them are no inputs.
  local shared="$work/shared"
  rm -rf "$shared"
  mkdir -p "$shared"
  for folder in $(shared_folders "$target"); do
    [ -d "$corpus/$folder" ] || continue
    find "$corpus/$folder" -maxdepth 1 -type f ! -name '*.txt' -print0 |
      while IFS= read -r -d '' f; do ln -sf "$f" "$shared/${folder}__$(basename "$f")"; done
  done
  # The libarchive target also reads its input behind an ISO image's 32 KiB system area, so an
  # image from its volume descriptors on is a seed that fits the length limit.
  if [ "$target" = libarchive ] && [ -d "$corpus/iso" ]; then
    for f in "$corpus"/iso/*.iso; do
      dd if="$f" of="$shared/iso-tail__$(basename "$f")" bs=2048 skip=16 count=32 status=none
    done
  fi

  local max_len=32768
  [ "$target" = pattern ] && max_len=128
  [ "$target" = query ] && max_len=256
  [ "$target" = ini ] && max_len=4096
  # A decompressor's dictionary is set aside whole when its stream starts, as its format says:
  # up to 512 MiB for lzip and the 1 GiB libarchive allows xz, however short the input.
  local malloc_limit=256
  [ "$target" = libarchive ] && max_len=65536 && malloc_limit=1100
  local status=0
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb="$malloc_limit" \
    -max_len="$max_len" -dict="$root/fuzz/dict/$target.dict" -print_final_stats=1 \
    -artifact_prefix="$work/" "$live" "$build/fuzz/seeds/$target" "$shared" \
    >"$work/fuzz.log" 2>&1 || status=$?
  [ "$smoke" = 1 ] && rm -rf "$live"

  local last units
  last="$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$work/fuzz.log" | tail -1 || true)"
  units="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log" | tail -1)"
  printf '%-8s %s  execs: %s  findings: %s\n' "$target" \
    "$(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+' || echo '?')" "${units:-?}" \
    "$(find "$work" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' -o -maxdepth 1 \
        -name 'timeout-*' -o -maxdepth 1 -name 'oom-*' | wc -l)"
  if [ "$status" != 0 ]; then
    echo "$target: the fuzzer stopped with status $status; see $work/fuzz.log" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz check failed|.*runtime error)' "$work/fuzz.log" |
      head -5 >&2 || true
    return 1
  fi
}

failed=0
running=0
for target in "${targets[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
