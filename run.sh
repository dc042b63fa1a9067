#!/usr/bin/env bash
# Installs what is missing, builds Orvalen and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh build run
cmake -S . -B build-app -G Ninja -DORVALEN_BUILD_TESTS=OFF >/dev/null
# Only what runs: the window (with its manual) or, where Qt is missing, orvalen-find; not the
# benchmarks.
if cmake --build build-app --target help | grep -q '^Orvalen:'; then
  cmake --build build-app --target Orvalen
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    echo "No display to show the window on; from a terminal use build-app/cli/orvalen-find --help" >&2
    cmake --build build-app --target orvalen-find >/dev/null
    exit 1
  fi
  exec build-app/app/Orvalen "$@"
fi
cmake --build build-app --target orvalen-find
exec build-app/cli/orvalen-find --help
