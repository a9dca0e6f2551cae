#!/usr/bin/env bash
# Installs the Debian packages Tarnwick needs to build, test and run, when they are missing.
set -euo pipefail

packages=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev libjpeg-dev python3)
# The encoding of a legacy file is named by uchardet.
packages+=(pkg-config libuchardet-dev)
# Exports to SQLite go through SQLite's own library; its shell reads them back.
packages+=(libsqlite3-dev sqlite3)
# The end-to-end test runs the program on a virtual display and types into it.
packages+=(xvfb xdotool)
# cpack -G DEB reads the programs with file and finds their library packages with dpkg-shlibdeps.
packages+=(dpkg-dev file)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please run as root or install sudo: missing ${missing[*]}" >&2; exit 1; }
    sudo=sudo
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
