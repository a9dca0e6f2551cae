#!/usr/bin/env bash
# Renders Tarnwick's icon, icons/hicolor/scalable/apps/tarnwick.svg, into the PNG sizes that
# `cmake --install` puts in share/icons/hicolor. Run it after changing the SVG and commit the
# PNGs it writes. Needs rsvg-convert (Debian: librsvg2-bin); ImageMagick's own SVG renderer
# draws no gradients and is not used.
set -euo pipefail
cd "$(dirname "$0")/icons/hicolor"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert not found: apt-get install librsvg2-bin" >&2; exit 1; }
for size in 16 24 32 48 64 128 256; do
    mkdir -p "${size}x${size}/apps"
    rsvg-convert --width "$size" --height "$size" --output "${size}x${size}/apps/tarnwick.png" \
        scalable/apps/tarnwick.svg
done
