#!/usr/bin/env bash
# Builds the Debian package, checks what it holds and depends on, installs it with apt as a user
# would, checks the installed programs, then removes it and checks that nothing of it is left.
# It installs into /usr (as root, or through sudo): CI runs it after ./test.sh on a fresh machine.
# Usage: scripts/package-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if dpkg-query -W -f='${Status}' orvalen 2>/dev/null | grep -q 'install ok installed'; then
  echo "package-check: orvalen is already installed; remove it first (apt-get remove orvalen)" >&2
  exit 1
fi

deb=$(scripts/make-package.sh)
build=$(dirname "$deb")
version=$(sed -n 's/^#define ORVALEN_VERSION "\(.*\)"$/\1/p' "$build/generated/version.h")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
installed=0
cleanup() {
  # A check that stops half-way still takes the package away again.
  if [ $installed -eq 1 ]; then "${sudo[@]}" apt-get remove -y -qq orvalen >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- What the package says and holds ---
depends=$(dpkg-deb -f "$deb" Depends)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
  fail "the package's version $(dpkg-deb -f "$deb" Version) is not the build's $version"
# Only run-time libraries: the C and C++ run time, libarchive, liblzma, zlib, uchardet, RE2, ICU,
# SQLite and Qt 6 base with D-Bus and the SVG plug-in (t64 names are those of later Debian
# releases).
allowed='^(libc6|libgcc-s1|libstdc\+\+6|libarchive13(t64)?|liblzma5|zlib1g|libuchardet0|libre2-[0-9]+|libicu[0-9]+|libsqlite3-0|libqt6(core|gui|widgets|svg|dbus)6(t64)?)( \([^)]*\))?$'
# Each needed package as a pattern of its name (RE2's soname is part of it).
for needed in libc6 'libstdc\+\+6' libarchive13 liblzma5 'libre2-[0-9]+' libsqlite3-0 libqt6core6 \
  libqt6gui6 libqt6widgets6 libqt6svg6; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//' | grep -qE "^${needed}(t64)?( |$)" ||
    fail "Depends lacks $needed: $depends"
done
while read -r item; do
  grep -qE "$allowed" <<<"$item" || fail "Depends names '$item', which the programs don't need"
done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//')
dpkg-deb -x "$deb" "$work/root"
for program in Orvalen orvalen-find; do
  binary=$work/root/usr/bin/$program
  if readelf -d "$binary" | grep -E 'RPATH|RUNPATH'; then
    fail "$program carries the library path above from the build"
  fi
  file -b "$binary" | grep -q ', stripped' || fail "$program is not stripped"
done
if grep -rlF "$PWD" "$work/root"; then
  fail "the files above name the source or build folder $PWD"
fi

# --- Installed with apt ---
export DEBIAN_FRONTEND=noninteractive
installed=1
"${sudo[@]}" apt-get install -y -qq "$deb" >/dev/null
dpkg -L orvalen | while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done >"$work/files"
ORVALEN_INSTALLED_FILES=$work/files scripts/check-installed.sh /usr "$version" ||
  fail "the installed package"
[ "$(command -v orvalen-find)" = /usr/bin/orvalen-find ] || fail "orvalen-find is not on the PATH"
orvalen-find --help >/dev/null || fail "orvalen-find --help failed"

# --- Removed: nothing of it stays ---
"${sudo[@]}" apt-get remove -y -qq orvalen >/dev/null
installed=0
if dpkg-query -W -f='${Status}' orvalen 2>/dev/null | grep -qv 'not-installed'; then
  fail "dpkg still knows orvalen: $(dpkg-query -W -f='${Status}' orvalen)"
fi
while read -r path; do
  [ ! -e "$path" ] || fail "$path is left after removal"
done <"$work/files"
for left in /usr/share/orvalen /usr/bin/Orvalen.ini; do
  [ ! -e "$left" ] || fail "$left is left after removal"
done

echo "Package: $(basename "$deb"), $(stat -c %s "$deb") bytes" \
  "(installed size $(dpkg-deb -f "$deb" Installed-Size) KiB)"
echo "Depends: $depends"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
if [ $failures -gt 0 ]; then
  echo "package-check: $failures check(s) failed" >&2
  exit 1
fi
echo "package-check: the package builds, installs, works and leaves cleanly"
