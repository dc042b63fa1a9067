#!/usr/bin/env bash
# Installs what is missing, builds Orvalen and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh build run
cmake -S . -B build -G Ninja -DORVALEN_BUILD_TESTS=OFF >/dev/null
cmake --build build
if [ -x build/app/Orvalen ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    echo "No display to show the window on; from a terminal use build/cli/orvalen-find --help" >&2
    exit 1
  fi
  exec build/app/Orvalen "$@"
fi
exec build/cli/orvalen-find --help
