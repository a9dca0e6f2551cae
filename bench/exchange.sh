#!/usr/bin/env bash
# Benchmarks of tarnwick-db export and import at RECORDS monsters, against tarnwick-db normalize
# of the same file (read, write beside it, fsync, rename), and SQLite's own speed:
#   - export to CSV, JSON and SQLite (targets: CSV within 2x a normalize, SQLite within 5x);
#   - the SQLite floor (bench/sqlite_floor): the same table filled through one prepared statement
#     in one transaction from values made ready beforehand, alone and with the file's write;
#   - import of the exported CSV with 1% of its rows changed in one field (target: within 3x).
# The commands take turns, RUNS rounds; the table gives the median and the best of each, the
# median over normalize's median, and peak memory over the file's size.
#   bench/exchange.sh [RECORDS] [RUNS]      (defaults 1000000 and 5; files in build-bench/data,
#                                            or in $TARNWICK_BENCH_DATA when set)
set -euo pipefail
cd "$(dirname "$0")/.."
records=${1:-1000000}
runs=${2:-5}
build=build-bench
data=${TARNWICK_BENCH_DATA:-$build/data}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target tarnwick-db sqlite_floor >/dev/null
db=$build/tools/tarnwick-db
floor=$build/bench/sqlite_floor
mob=$data/mob_$records.txt
if [ ! -f "$mob" ]; then
    mkdir -p "$data"
    python3 bench/gen_db.py mob "$records" "$mob.new" --items "$records"
    mv "$mob.new" "$mob"
fi
size=$(stat -c %s "$mob")

# The CSV to import: the export, with the HP of every hundredth record one higher.
"$db" export mob "$mob" "$work/all.csv"
python3 - "$work/all.csv" "$work/edited.csv" <<'PY'
import sys
with open(sys.argv[1], "rb") as src, open(sys.argv[2], "wb") as out:
    for n, line in enumerate(src):
        if n > 0 and n % 100 == 0:
            fields = line.rstrip(b"\r\n").split(b",")
            fields[4] = str(int(fields[4] or 0) + 1).encode()
            line = b",".join(fields) + b"\r\n"
        out.write(line)
PY

declare -A times=() peaks=()
# run NAME COMMAND...: one timed run, its seconds and peak memory added to NAME's.
run() {
    local name=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null
    read -r s m <"$work/time.txt"
    times[$name]+="$s "
    [ -n "${peaks[$name]:-}" ] && [ "${peaks[$name]}" -ge "$m" ] || peaks[$name]=$m
}
for ((i = 0; i < runs; i++)); do
    run normalize "$db" normalize mob "$mob" "$work/out.txt"
    run export-csv "$db" export mob "$mob" "$work/out.csv"
    run export-json "$db" export mob "$mob" "$work/out.json"
    rm -f "$work/out.sqlite"
    run export-sqlite "$db" export mob "$mob" "$work/out.sqlite"
    cp "$mob" "$work/import.txt"
    run import "$db" import mob "$work/import.txt" "$work/edited.csv"
done
"$floor" mob "$mob" "$work/floor.sqlite" "$runs" >"$work/floor.txt"

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END{print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
best() { tr ' ' '\n' | grep . | sort -n | head -n1; }
base=$(echo "${times[normalize]}" | median)
printf '%d monsters, %.1f MB, %d runs each\n' "$records" "$(echo "$size/1000000" | bc -l)" "$runs"
printf '%-16s %9s %9s %12s %10s\n' command "median s" "best s" "/ normalize" "peak/size"
for name in normalize export-csv export-json export-sqlite import; do
    med=$(echo "${times[$name]}" | median)
    awk -v n="$name" -v med="$med" -v b="$(echo "${times[$name]}" | best)" -v base="$base" \
        -v m="${peaks[$name]}" -v sz="$size" \
        'BEGIN{printf "%-16s %9.3f %9.3f %12.2f %10.2f\n", n, med, b, med/base, m*1024/sz}'
done
insert=$(awk '$1 == "insert" {print $2}' "$work/floor.txt")
withFile=$(awk '$1 == "insert+file" {print $2}' "$work/floor.txt")
sqlite=$(echo "${times[export-sqlite]}" | median)
awk -v i="$insert" -v f="$withFile" -v s="$sqlite" -v base="$base" 'BEGIN{
    printf "SQLite floor (best): insert %.3f s (%.2f x normalize), with the file %.3f s\n", i, i/base, f
    printf "export-sqlite over the floor: %.2f x the insert, %.2f x with the file\n", s/i, s/f}'
