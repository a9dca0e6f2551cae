#!/usr/bin/env bash
# Installs the prebuilt Qt for Windows (qt-6.4.2-mingw.tar.xz, made by build-qt.sh and
# build-uchardet.sh) into $TARNWICK_QT_MINGW (default ~/.cache/tarnwick/qt-6.4.2-mingw), so that
# the Windows build needs no hour and a half of building Qt. Does nothing when Qt for Windows is
# there already.
#
# The archive is $TARNWICK_QT_MINGW_ARCHIVE, else shared/windows/qt-6.4.2-mingw.tar.xz beside the
# checkout (the folder that holds the repository also holds shared/). Exits with 3, saying so,
# when there is no archive: build-qt.sh then builds Qt from its source.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
prefix=${TARNWICK_QT_MINGW:-$HOME/.cache/tarnwick/qt-6.4.2-mingw}
archive=${TARNWICK_QT_MINGW_ARCHIVE:-$(dirname "$repo")/shared/windows/qt-6.4.2-mingw.tar.xz}
# The prefix the archive was built for: its pkg-config, CMake and qt.conf files name it.
built_prefix=/root/.cache/tarnwick/qt-6.4.2-mingw
say() { echo "[unpack-qt $(date -u +%H:%M:%S)] $*"; }

if [ -f "$prefix/.tarnwick-complete" ]; then
    say "Qt for Windows is already installed in $prefix"
    exit 0
fi
if [ ! -f "$archive" ]; then
    say "No prebuilt Qt for Windows at $archive"
    exit 3
fi

# The unpacked folder is put in place whole, and only then: a half-unpacked one must not pass for
# an install (its mark comes with the archive).
case $prefix in
/*) ;;
*) prefix=$PWD/$prefix ;;
esac
parent=$(dirname "$prefix")
mkdir -p "$parent"
rm -rf "$prefix"
staging=$(mktemp -d "$parent/.unpack-qt.XXXXXX")
trap 'rm -rf "$staging"' EXIT
say "Unpacking $archive"
tar -xJf "$archive" -C "$staging"
unpacked=$staging/qt-6.4.2-mingw
[ -f "$unpacked/.tarnwick-complete" ] || { say "$archive holds no finished Qt for Windows" >&2; exit 1; }

if [ "$prefix" != "$built_prefix" ]; then
    # Qt's CMake files find their prefix from where they lie; the .pc files, one CMake file and
    # target_qt.conf (whose HostData is relative to /usr: "../root/...") name it outright.
    say "Moving its prefix from $built_prefix to $prefix"
    replacement=$(printf '%s' "$prefix" | sed 's/[\\&|]/\\&/g')
    grep -rlIF --null "$built_prefix" "$unpacked" |
        xargs -0 -r sed -i "s|$built_prefix|$replacement|g"
fi
mv "$unpacked" "$prefix"
say "Installed Qt for Windows in $prefix ($(du -sh "$prefix" | cut -f1))"
