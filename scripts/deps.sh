#!/usr/bin/env bash
# Installs the Debian packages Orvalen needs to build, test and run, when they are missing.
# Usage: scripts/deps.sh [build|test|run|bench|package|fuzz]...
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libuchardet-dev qt6-base-dev qt6-svg-dev libgl-dev fonts-wqy-zenhei)
for what in "$@"; do
  case "$what" in
    test) packages+=(libgtest-dev zip unzip 7zip gcab xvfb xauth libarchive-tools adwaita-icon-theme
                     desktop-file-utils appstream librsvg2-bin dpkg-dev file man-db xdotool) ;;
    run) packages+=(xdg-utils) ;;
    bench) packages+=(gcab unzip libarchive-tools p7zip-full ugrep cabextract time) ;;
    package) packages+=(dpkg-dev librsvg2-bin) ;;
    fuzz) packages+=(clang libclang-rt-dev) ;;
    build) ;;
    *) echo "deps.sh: unknown group '$what'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
