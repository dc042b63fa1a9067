#!/usr/bin/env bash
# Builds the Debian package of Orvalen in build-package/ and prints its path.
# Install it with: sudo apt-get install ./build-package/orvalen_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build package >&2
# Built as Debian builds its packages: its compiler and linker flags (optimised, hardened, no
# build folder in the files), no build type of our own, the prefix /usr.
build="build-package"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DORVALEN_BUILD_TESTS=OFF -DORVALEN_WERROR=ON >/dev/null
cmake --build "$build" >&2
rm -f "$build"/orvalen_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/orvalen_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "make-package: expected one package, got: ${debs[*]}" >&2; exit 1; }
realpath "${debs[0]}"
