#!/usr/bin/env bash
# Installs the Debian packages Orvalen needs to build, test and run, when they are missing.
# Usage: scripts/deps.sh [build|test|run|bench|package|fuzz]...
# Another apt or dpkg at work (as right after a machine boots) is waited for, up to
# ORVALEN_APT_LOCK_WAIT seconds (default 600).
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev libarchive-dev
          liblzma-dev libre2-dev libicu-dev libuchardet-dev libsqlite3-dev zlib1g-dev
          fonts-wqy-zenhei qt6-l10n-tools)
# Groups of packages of which any one will do, "first|second": the first that the package lists
# offer is installed. 7-Zip is 7zz in package 7zip (Debian 12 and later), 7z in p7zip-full.
choices=()
for what in "$@"; do
  case "$what" in
    test) packages+=(libgtest-dev zip unzip gcab xvfb xauth libarchive-tools adwaita-icon-theme
                     desktop-file-utils appstream librsvg2-bin dpkg-dev file man-db xdotool
                     locales python3 dbus-daemon qt6-translations-l10n tar gzip bzip2 xz-utils
                     zstd xorriso lzip ncompress genisoimage cpio rpm unar cabextract lz4
                     clang-format)
          choices+=("7zip|p7zip-full") ;;
    run) packages+=(xdg-utils qt6-translations-l10n) ;;
    bench) packages+=(gcab zip unzip libarchive-tools ugrep hyperfine cabextract time tar gzip)
           choices+=("7zip|p7zip-full") ;;
    package) packages+=(dpkg-dev librsvg2-bin) ;;
    fuzz) packages+=(clang libclang-rt-dev) ;;
    build) ;;
    *) echo "deps.sh: unknown group '$what'" >&2; exit 2 ;;
  esac
done

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
open_choices=()
for choice in "${choices[@]}"; do
  IFS='|' read -r -a options <<<"$choice"
  found=0
  for p in "${options[@]}"; do
    if installed "$p"; then found=1; break; fi
  done
  [ $found -eq 1 ] || open_choices+=("$choice")
done
[ ${#missing[@]} -eq 0 ] && [ ${#open_choices[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
lock_wait=${ORVALEN_APT_LOCK_WAIT:-600}

# apt-get, waiting while another apt or dpkg holds a lock: apt-get waits for dpkg's own lock when
# told to (DPkg::Lock::Timeout), but fails at once on the package lists' and the download
# folder's locks, so those are tried again every second.
apt_get() {
  local errors waited=0 status
  errors=$(mktemp)
  while :; do
    status=0
    "${sudo[@]}" apt-get -o "DPkg::Lock::Timeout=$lock_wait" "$@" 2>"$errors" || status=$?
    if [ $status -ne 0 ] && [ $waited -lt "$lock_wait" ] && grep -q 'Could not get lock' "$errors"
    then
      [ $waited -eq 0 ] && echo "Waiting for another package manager to finish..." >&2
      sleep 1
      waited=$((waited + 1))
      continue
    fi
    cat "$errors" >&2
    rm -f "$errors"
    return $status
  done
}

apt_get update -qq
for choice in "${open_choices[@]}"; do
  IFS='|' read -r -a options <<<"$choice"
  pick=${options[0]}
  for p in "${options[@]}"; do
    if apt-cache policy "$p" 2>/dev/null | grep -q 'Candidate: [^(]'; then pick=$p; break; fi
  done
  missing+=("$pick")
done
echo "Installing: ${missing[*]}"
apt_get install -y -qq --no-install-recommends "${missing[@]}"
