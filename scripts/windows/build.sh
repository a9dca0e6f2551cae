#!/usr/bin/env bash
# Cross-builds Tarnwick for 64-bit Windows: installs what is missing (MinGW-w64, wine), installs
# Qt for Windows, uchardet and SQLite when they are not there yet (Qt from the prebuilt archive
# where unpack-qt.sh finds one, else built here: about 40 minutes, once), builds
# tarnwick.exe, tarnwick-db.exe and the tests into build-windows/, and makes
# build-windows/tarnwick-windows.zip: the two programs with the DLLs and plugins they need, the
# samples and a short readme.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
qt=${TARNWICK_QT_MINGW:-$HOME/.cache/tarnwick/qt-6.4.2-mingw}
build=build-windows
say() { echo "[build $(date -u +%H:%M:%S)] $*"; }

# The Linux build's packages give the host tools (moc, uic, rcc) and apt-get source its dpkg-dev.
./scripts/install-deps.sh
packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine xvfb)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    say "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# The prebuilt Qt when there is one (unpack-qt.sh says where it looks), else Qt built here.
qt_archive=0
TARNWICK_QT_MINGW=$qt ./scripts/windows/unpack-qt.sh || qt_archive=$?
case $qt_archive in
0) ;;
3) TARNWICK_QT_MINGW=$qt ./scripts/windows/build-qt.sh ;;
*) exit "$qt_archive" ;;
esac
TARNWICK_QT_MINGW=$qt ./scripts/windows/build-uchardet.sh
TARNWICK_QT_MINGW=$qt ./scripts/windows/build-sqlite.sh

say "Building Tarnwick for Windows in $build"
export PKG_CONFIG_LIBDIR=$qt/lib/pkgconfig
command -v ccache >/dev/null && export CMAKE_CXX_COMPILER_LAUNCHER=ccache
mkdir -p "$build"
# libjpeg: the copy Qt bundles (Debian has none for MinGW).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DJPEG_LIBRARY="$qt/lib/libQt6BundledLibjpeg.a" -DJPEG_INCLUDE_DIR="$qt/include/QtJpeg" \
    -DTARNWICK_WERROR="${TARNWICK_WERROR:-OFF}" \
    >"$build/configure.log" || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --parallel "${TARNWICK_JOBS:-2}"

# --- The zip ---------------------------------------------------------------------------------
say "Packing $build/tarnwick-windows.zip"
stage=$build/tarnwick-windows
rm -rf "$stage" "$build/tarnwick-windows.zip"
mkdir -p "$stage/platforms" "$stage/imageformats" "$stage/styles" "$stage/samples"
# qt_standard_project_setup puts a Windows build's programs at the top of the build folder.
cp "$build/tarnwick.exe" "$build/tarnwick-db.exe" "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/imageformats/qjpeg.dll" "$stage/imageformats/"
# The native look of buttons and lists.
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp samples/*.txt "$stage/samples/"

# Every DLL the programs and plugins import that is not part of Windows: Qt's own and MinGW's
# runtime, found where they were built and followed to the DLLs they import in turn.
dll_folders=("$qt/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
pending=("$stage"/*.exe "$stage"/*/*.dll)
while [ ${#pending[@]} -gt 0 ]; do
    file=${pending[0]}
    pending=("${pending[@]:1}")
    while read -r dll; do
        [ -e "$stage/$dll" ] && continue
        for folder in "${dll_folders[@]}"; do
            if [ -f "$folder/$dll" ]; then
                cp "$folder/$dll" "$stage/"
                pending+=("$stage/$dll")
                break
            fi
        done
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

cat >"$stage/README.txt" <<'TXT'
Tarnwick for Windows (64-bit)

Tarnwick edits the monster, item and monster skill databases of a game server. Unpack this
folder anywhere and start tarnwick.exe. tarnwick-db.exe checks and normalises database files
from a command prompt (tarnwick-db --help).

The settings file is C:\TWK.cfg where a new file can be made in C:\, else
%APPDATA%\Tarnwick\TWK.cfg; Tarnwick.conf (the window's place) stands beside it. The samples
folder holds three small databases of made-up monsters and items to try it with.

This build was made on Debian with MinGW-w64 and a Qt 6.4.2 built from Debian's own source, and
was tested under wine, not on Windows itself.
TXT
(cd "$build" && cmake -E tar cf tarnwick-windows.zip --format=zip tarnwick-windows)
say "Done: $build/tarnwick-windows.zip ($(du -h "$build/tarnwick-windows.zip" | cut -f1))"
