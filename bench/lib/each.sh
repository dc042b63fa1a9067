#!/usr/bin/env bash
# Runs a listing command once per archive, as a user's loop would:
#   each.sh COMMAND [ARG...] -- ARCHIVE...
# Before each listing it prints \001 and the archive's path on a line of their own, for hits.awk.
cmd=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  cmd+=("$1")
  shift
done
shift
for archive; do
  printf '\001%s\n' "$archive"
  "${cmd[@]}" "$archive"
done
