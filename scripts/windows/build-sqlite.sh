#!/usr/bin/env bash
# Cross-builds SQLite (the library that exports to SQLite go through) from Debian's source
# package as a static library into the Windows Qt's prefix, $TARNWICK_QT_MINGW, with a
# pkg-config file for it. The package holds SQLite's source tree: its one-file form, sqlite3.c,
# is made from it on this machine (with tclsh, as SQLite's own build does) and compiled with
# MinGW. Does nothing when the library is there already.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
prefix=${TARNWICK_QT_MINGW:-$HOME/.cache/tarnwick/qt-6.4.2-mingw}
work=${TARNWICK_QT_MINGW_WORK:-$HOME/.cache/tarnwick/qt-mingw-work}
say() { echo "[build-sqlite $(date -u +%H:%M:%S)] $*"; }
. "$repo/scripts/windows/debian-source.sh"

if [ -f "$prefix/lib/libsqlite3.a" ] && [ -f "$prefix/lib/pkgconfig/sqlite3.pc" ]; then
    say "SQLite is already installed in $prefix"
    exit 0
fi
if ! command -v tclsh >/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    say "Installing tcl, which makes sqlite3.c from SQLite's sources"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq tcl
fi
mkdir -p "$work"
# The version of the Linux build's library, so that both builds write the same files.
version=$(dpkg-query -W -f='${source:Version}' libsqlite3-dev 2>/dev/null || true)
say "Fetching the sqlite3 ${version:-newest} source package"
src=$(fetch_debian_source sqlite3 "$version" "$work")
say "Source: $src"
build=$work/build-sqlite
rm -rf "$build"
mkdir -p "$build"
(cd "$build" && "$src/configure" --disable-tcl >configure.log 2>&1 &&
    make sqlite3.c >make.log 2>&1) || { cat "$build"/*.log; exit 1; }
x86_64-w64-mingw32-gcc-posix -O2 -c "$build/sqlite3.c" -o "$build/sqlite3.o"
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$build/sqlite3.o"
cp "$build/sqlite3.h" "$build/sqlite3ext.h" "$prefix/include/"
cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine (static, for Windows)
Version: $(cat "$src/VERSION")
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
PC
say "Installed into $prefix"
