#!/usr/bin/env bash
# Builds Qt for Windows (Core, Gui, Widgets, Test; the windows and offscreen platform plugins;
# the JPEG image plugin) with MinGW-w64 from Debian's own qt6-base source package, and installs
# it under $TARNWICK_QT_MINGW (default ~/.cache/tarnwick/qt-6.4.2-mingw). Does nothing when that
# install is already there. Takes about 40 minutes of two cores; TARNWICK_JOBS sets the jobs.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
prefix=${TARNWICK_QT_MINGW:-$HOME/.cache/tarnwick/qt-6.4.2-mingw}
work=${TARNWICK_QT_MINGW_WORK:-$HOME/.cache/tarnwick/qt-mingw-work}
jobs=${TARNWICK_JOBS:-2}
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
say() { echo "[build-qt $(date -u +%H:%M:%S)] $*"; }
. "$repo/scripts/windows/debian-source.sh"

if [ -f "$prefix/.tarnwick-complete" ]; then
    say "Qt for Windows is already installed in $prefix"
    exit 0
fi

# The host Qt supplies moc, rcc and uic; the Windows Qt must be the same version.
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
[ -n "$host_version" ] || { echo "qt6-base-dev is not installed (run scripts/install-deps.sh)" >&2; exit 1; }
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres dpkg-source cmake ninja; do
    command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/windows/build.sh)" >&2; exit 1; }
done

mkdir -p "$work"
say "Fetching the qt6-base $host_version source package"
src=$(fetch_debian_source qt6-base "$host_version" "$work")
[ -n "$src" ] || { echo "apt-get source qt6-base gave no source tree" >&2; exit 1; }
say "Source: $src"

build=$work/build
mkdir -p "$build"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ ! -f "$build/build.ninja" ]; then
    say "Configuring"
    # No wintab header in the dfsg source (so no tablet events); DirectWrite 3 does not link
    # without Direct2D in this version, so GDI draws the fonts.
    (cd "$build" && "$src/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr \
        -release -shared -nomake examples -nomake tests \
        -no-opengl -no-dbus -no-icu -no-feature-vulkan -no-feature-direct2d \
        -no-feature-directwrite3 -no-feature-tabletevent -no-feature-sql -no-feature-network \
        -no-feature-printsupport -no-feature-concurrent -no-feature-xml -no-feature-zstd \
        -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype -qt-doubleconversion \
        -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "${launcher[@]}")
fi

say "Building with $jobs jobs (about 40 minutes at 2)"
cmake --build "$build" --parallel "$jobs"
say "Installing into $prefix"
cmake --install "$build" >/dev/null
touch "$prefix/.tarnwick-complete"
say "Done: $(du -sh "$prefix" | cut -f1) in $prefix"
