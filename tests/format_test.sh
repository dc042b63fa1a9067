#!/usr/bin/env bash
# Every tracked .cpp and .h is laid out as clang-format lays it out with the root .clang-format.
# Fix with: clang-format -i FILE... (Debian 12's clang-format 14 is the one CI has).
set -euo pipefail
root=$1
format=$(command -v clang-format || true)
[[ -n $format ]] || { echo "clang-format is missing (package clang-format)"; exit 77; }
cd "$root"
files=()
while IFS= read -r -d '' file; do files+=("$file"); done \
  < <(git ls-files -z -- '*.cpp' '*.h' 2>/dev/null || true)
if [[ ${#files[@]} -eq 0 ]]; then
  echo "no tracked .cpp or .h under $root (not a git checkout?)"
  exit 77
fi
# One process for all files; it names each place that would change.
if report=$("$format" --style=file --dry-run --Werror "${files[@]}" 2>&1); then exit 0; fi
pattern='s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p'
mapfile -t differing < <(sed -n "$pattern" <<<"$report" | sort -u)
[[ ${#differing[@]} -gt 0 ]] || { echo "$report"; exit 1; }
for file in "${differing[@]}"; do
  echo "$file differs from clang-format:"
  "$format" --style=file "$file" | diff -u "$file" - | sed -n '3,40p' || true
done
echo "$("$format" --version); fix with: clang-format -i ${differing[*]}"
exit 1
