#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and runs every test offscreen.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build
cmake_args=()
if [ "${1:-}" = "--sanitize" ]; then
    build=build-sanitize
    cmake_args+=(-DTARNWICK_SANITIZE=ON)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}"
cmake --build "$build" --parallel "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
