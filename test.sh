#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# ORVALEN_SANITIZE=1 ./test.sh builds and tests with AddressSanitizer and UBSan instead.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh build test
build=build-test
options=(-DORVALEN_BUILD_TESTS=ON -DORVALEN_WERROR=ON)
if [ "${ORVALEN_SANITIZE:-0}" = 1 ]; then
  build=build-asan
  options+=(-DORVALEN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
cmake -S . -B "$build" -G Ninja "${options[@]}"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
