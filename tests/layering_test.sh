#!/usr/bin/env bash
# The folders depend downwards only: core/ on nothing of ours, readers/ on core/, search/ and
# extract/ and index/ on readers/ and core/ (none of them on another); none of them includes Qt.
set -euo pipefail
root=$1
status=0
check() {  # folder, then the folders its includes may name
  local folder=$1; shift
  local IFS='|'
  local allowed="^($*)/"
  while IFS= read -r line; do
    file=${line%%:*}
    [[ ${line#*:} =~ \#include[[:space:]]*[\<\"]([^\>\"]+) ]] || continue
    included=${BASH_REMATCH[1]}
    if [[ $included == Q* || $included == qt* ]]; then
      echo "$file includes Qt ($included)"; status=1
    elif [[ ${line#*:} == *'"'* && ! $included =~ $allowed ]]; then
      echo "$file includes $included, above its layer"; status=1
    fi
  done < <(grep -rHE '^[[:space:]]*#include' "$root/$folder" --include='*.h' --include='*.cpp' \
             | sed "s#^$root/##")
}
check core core
check readers core readers
check search core readers search
check extract core readers extract
check index core readers index
exit $status
