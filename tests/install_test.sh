#!/usr/bin/env bash
# Installs the build into a fresh temporary prefix and checks what landed there.
# Usage: tests/install_test.sh CMAKE BUILD_FOLDER VERSION
set -euo pipefail
cmake=$1 build=$2 version=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
"$(dirname "$0")/../scripts/check-installed.sh" "$prefix" "$version"
