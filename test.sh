#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and runs every test offscreen.
#   ./test.sh              the suite, in build
#   ./test.sh --sanitize   the suite with ASan and UBSan, in build-sanitize
#   ./test.sh --test-kind  with the tests' own kind of database added (TARNWICK_TEST_KIND), in
#                          build-testkind: only the tests labelled kinds, which work over every
#                          kind, and only what they need is built
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build
# CI fails on any warning (TARNWICK_WERROR=ON); a plain run only shows them.
cmake_args=(-DTARNWICK_WERROR="${TARNWICK_WERROR:-OFF}")
if [ "${1:-}" = "--sanitize" ]; then
    build=build-sanitize
    cmake_args+=(-DTARNWICK_SANITIZE=ON)
    # Leaks inside system libraries are listed in tests/lsan.supp; anything else fails the test.
    # UBSan findings are fatal already (-fno-sanitize-recover); print where they happened.
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    export ASAN_OPTIONS="detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
fi
ctest_args=()
if [ "${1:-}" = "--test-kind" ]; then
    build=build-testkind
    cmake_args+=(-DTARNWICK_TEST_KIND=ON)
    ctest_args+=(-L kinds)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}"
targets=()
if [ ${#ctest_args[@]} -gt 0 ]; then
    targets=(--target kind_tests) # the programs of the tests labelled kinds
fi
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" \
    "${ctest_args[@]}"
