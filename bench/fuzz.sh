#!/usr/bin/env bash
# Builds the libFuzzer targets of the three readers with clang and runs each for a given time.
#   bench/fuzz.sh [SECONDS_EACH] [mob|item|skill ...]
# Corpora and logs go to build-fuzz/corpus/KIND and build-fuzz/KIND.log; a crash or a broken
# rule stops that target and leaves its input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(mob item skill)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNWICK_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz --target $(printf 'fuzz_%s_reader ' "${kinds[@]}")

dict=build-fuzz/readers.dict
printf '%s\n' '","' '"{"' '"}"' '"\x0d\x0a"' '"\x0d"' '"\x0a"' '"\x1a"' '"//"' \
    '",,,,,,,,,,,,,,,,,"' '"{ a(1,2); }"' '"{ if (a) { b; } }"' >"$dict"

status=0
for kind in "${kinds[@]}"; do
    corpus=build-fuzz/corpus/$kind
    mkdir -p "$corpus"
    case $kind in
    mob) seed=samples/mob_db.txt ;;
    item) seed=samples/item_db.txt ;;
    skill) seed=samples/mob_skill_db.txt ;;
    esac
    [ -f "$seed" ] && head -c 4000 "$seed" >"$corpus/sample"
    echo "== $kind: ${seconds}s"
    if ! (cd build-fuzz && "./fuzz/fuzz_${kind}_reader" -dict=readers.dict -max_len=4096 \
        -max_total_time="$seconds" -print_final_stats=1 "corpus/$kind" >"$kind.log" 2>&1); then
        echo "   FAILED, see build-fuzz/$kind.log"
        status=1
    fi
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^Done' "build-fuzz/$kind.log" || true
done
exit $status
