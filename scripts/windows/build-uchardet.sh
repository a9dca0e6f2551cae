#!/usr/bin/env bash
# Cross-builds uchardet (the encoding detector) from Debian's source package as a static library
# into the Windows Qt's prefix, $TARNWICK_QT_MINGW. Does nothing when it is there already.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
prefix=${TARNWICK_QT_MINGW:-$HOME/.cache/tarnwick/qt-6.4.2-mingw}
work=${TARNWICK_QT_MINGW_WORK:-$HOME/.cache/tarnwick/qt-mingw-work}
say() { echo "[build-uchardet $(date -u +%H:%M:%S)] $*"; }
. "$repo/scripts/windows/debian-source.sh"

if [ -f "$prefix/lib/libuchardet.a" ] && [ -f "$prefix/lib/pkgconfig/uchardet.pc" ]; then
    say "uchardet is already installed in $prefix"
    exit 0
fi
mkdir -p "$work"
# The version of the Linux build's library, so that both guess alike.
version=$(dpkg-query -W -f='${source:Version}' libuchardet-dev 2>/dev/null || true)
say "Fetching the uchardet ${version:-newest} source package"
src=$(fetch_debian_source uchardet "$version" "$work")
say "Source: $src"
build=$work/build-uchardet
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_BINARY=OFF \
    -DBUILD_STATIC=ON -DCHECK_SSE2=OFF >/dev/null
cmake --build "$build" --parallel "${TARNWICK_JOBS:-2}"
cmake --install "$build" >/dev/null
say "Installed into $prefix"
