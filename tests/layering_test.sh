#!/usr/bin/env bash
# The folders depend downwards only: core/ on nothing of ours, readers/ on core/, search/ and
# extract/ and index/ on readers/ and core/ (none of them on another), print/ on search/ and
# core/, settings/ on core/; none of them includes Qt. The two faces sit on top: cli/ may use any
# of those but no Qt, and ui/ may use Qt and any of those but nothing of cli/.
set -euo pipefail
root=$1
status=0
check() {  # folder, whether it may include Qt (qt or no-qt), then the folders its includes may name
  local folder=$1 qt=$2
  shift 2
  local IFS='|'
  local allowed="^($*)/"
  # A folder renamed away would otherwise pass unchecked.
  [[ -d $root/$folder ]] || { echo "$folder/ is missing"; status=1; return; }
  while IFS= read -r line; do
    file=${line%%:*}
    [[ ${line#*:} =~ \#include[[:space:]]*[\<\"]([^\>\"]+) ]] || continue
    included=${BASH_REMATCH[1]}
    # The build writes version.h from core/version.h.in into core's include folder.
    [[ $included == version.h ]] && included=core/version.h
    if [[ $included == Q* || $included == qt* ]]; then
      [[ $qt == qt ]] || { echo "$file includes Qt ($included)"; status=1; }
    elif [[ ${line#*:} == *'"'* && ! $included =~ $allowed ]]; then
      echo "$file includes $included, outside what its layer may use"; status=1
    fi
  done < <(grep -rHE '^[[:space:]]*#include' "$root/$folder" --include='*.h' --include='*.cpp' \
             | sed "s#^$root/##")
}
check core no-qt core
check readers no-qt core readers
check search no-qt core readers search
check extract no-qt core readers extract
check index no-qt core readers index
check print no-qt core search print
check settings no-qt core settings
check cli no-qt core readers search index extract print settings cli
check ui qt core readers search index extract print settings ui
exit $status
