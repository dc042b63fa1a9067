#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# ORVALEN_SANITIZE=1 ./test.sh builds and tests with AddressSanitizer and UBSan instead.
# ORVALEN_FUZZ=1 ./test.sh then also builds the fuzz targets with clang and runs each for
# ORVALEN_FUZZ_SECONDS (default 20) seconds.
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

if [ "${ORVALEN_FUZZ:-0}" = 1 ]; then
  scripts/deps.sh fuzz
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DORVALEN_FUZZ=ON \
    -DORVALEN_BUILD_GUI=OFF -DORVALEN_BUILD_TESTS=OFF \
    -DORVALEN_FUZZ_SECONDS="${ORVALEN_FUZZ_SECONDS:-20}"
  cmake --build build-fuzz
  ctest --test-dir build-fuzz --output-on-failure -L fuzz -j "$(nproc)"
fi
