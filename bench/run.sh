#!/usr/bin/env bash
# Benchmarks: reads and saves generated monster, item and skill databases and prints a
# table. Each time is the best of three runs; the save includes the fsync of the new file.
#   bench/run.sh [RECORDS]      (default 1000000; files are kept in build-bench/data)
# Columns: read and save speed in MB/s (10^6 bytes): "save" writes a new file beside the old
# one, fsyncs it and renames it over (as the editor saves), "to null" is the same save to
# /dev/null (a device is written directly: no fsync, no rename), i.e. the speed of the writer
# itself; peak memory of a process that reads the file (ru_maxrss) divided by the file size;
# our read time divided by the time of `cp` of the same file, and by the time Python's csv
# module takes to read it (below 1: we are faster).
set -euo pipefail
cd "$(dirname "$0")/.."
records=${1:-1000000}
build=build-bench
data=$build/data

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target bench_store >/dev/null
mkdir -p "$data"

best() { # best of three: prints the smallest first number printed by the command
    local b=""
    for _ in 1 2 3; do
        local t
        t=$("$@" | awk '{print $1}')
        if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN{exit !(t<b)}'; then b=$t; fi
    done
    echo "$b"
}
timed() { # runs a command, prints its wall time in seconds
    local s e
    s=$(date +%s.%N)
    "$@" >/dev/null
    e=$(date +%s.%N)
    awk -v s="$s" -v e="$e" 'BEGIN{printf "%.4f\n", e-s}'
}
csv_read() {
    python3 -c 'import csv, sys
with open(sys.argv[1], newline="", encoding="latin-1") as f:
    n = sum(1 for _ in csv.reader(f))' "$1"
}

printf '%-6s %9s %7s %10s %10s %8s %10s %8s %9s\n' kind records MB "read MB/s" "save MB/s" \
    "to null" "peak/size" "read/cp" "read/csv"
for kind in mob item skill; do
    file=$data/${kind}_$records.txt
    case $kind in
    mob) python3 bench/gen_db.py mob "$records" "$file.new" --items "$records" ;;
    item) python3 bench/gen_db.py item "$records" "$file.new" ;;
    skill) python3 bench/gen_db.py skill "$records" "$file.new" --mobs "$records" ;;
    esac
    if [ -f "$file" ] && cmp -s "$file" "$file.new"; then rm "$file.new"; else mv "$file.new" "$file"; fi
    size=$(stat -c %s "$file")

    read_s=$(best "$build/bench/bench_store" read "$kind" "$file")
    rss_kib=$("$build/bench/bench_store" read "$kind" "$file" | awk '{print $3}')
    save_s=$(best "$build/bench/bench_store" write "$kind" "$file" "$data/saved.txt")
    cmp -s "$file" "$data/saved.txt" || echo "warning: the saved $kind file differs" >&2
    null_s=$(best "$build/bench/bench_store" write "$kind" "$file" /dev/null)
    cp_s=$(best timed cp "$file" "$data/copy.txt")
    csv_s=$(timed csv_read "$file")
    rm -f "$data/saved.txt" "$data/copy.txt"

    awk -v k="$kind" -v n="$records" -v sz="$size" -v r="$read_s" -v w="$save_s" \
        -v d="$null_s" -v m="$rss_kib" -v c="$cp_s" -v p="$csv_s" 'BEGIN{
        printf "%-6s %9d %7.1f %10.0f %10.0f %8.0f %10.2f %8.2f %9.3f\n",
            k, n, sz/1e6, sz/1e6/r, sz/1e6/w, sz/1e6/d, m*1024/sz, r/c, r/p }'
done

# The commands of the editor on the same files, driving the real main window offscreen: the
# median and the slowest of five runs of each, in milliseconds until the screen shows the
# result, next to its target.
cmake --build "$build" --target gui_bench skill_bench many_bench >/dev/null
echo
QT_QPA_PLATFORM=offscreen "$build/bench/gui_bench" "$data/mob_$records.txt" \
    "$data/item_$records.txt" 5 2>/dev/null
echo
QT_QPA_PLATFORM=offscreen "$build/bench/skill_bench" "$data/mob_$records.txt" \
    "$data/skill_$records.txt" 5 2>/dev/null
echo
QT_QPA_PLATFORM=offscreen "$build/bench/many_bench" "$data/mob_$records.txt" \
    "$data/item_$records.txt" 5 2>/dev/null

# What the progress feedback of loads and saves costs (busy cursor, progress dialog).
cmake --build "$build" --target progress_bench >/dev/null
echo
QT_QPA_PLATFORM=offscreen "$build/bench/progress_bench" "$data/mob_$records.txt" \
    "$data/item_$records.txt" "$data/skill_$records.txt" "$data" 3 2>/dev/null
