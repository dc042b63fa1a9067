#!/usr/bin/env bash
# Installs what is missing, builds Orvalen and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh build run
cmake -S . -B build-app -G Ninja -DORVALEN_BUILD_TESTS=OFF >/dev/null
cmake --build build-app
if [ -x build-app/app/Orvalen ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    echo "No display to show the window on; from a terminal use build-app/cli/orvalen-find --help" >&2
    exit 1
  fi
  exec build-app/app/Orvalen "$@"
fi
exec build-app/cli/orvalen-find --help
