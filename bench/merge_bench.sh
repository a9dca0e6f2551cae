#!/usr/bin/env bash
# tarnwick-db merge of three large monster files against one tarnwick-db normalize of one of
# them (read, write beside the target, fsync, rename: a save), and its peak memory against the
# size of one file. BASE is the generated file; OURS and THEIRS each change 1% of its records
# (one field, different fields on the two sides, so that records both changed still merge),
# remove 0.05% and add 0.05%. Each figure is the best and the median of RUNS runs under
# /usr/bin/time, merge and normalize taking turns so that a busy machine slows both alike.
#   bench/merge_bench.sh [RECORDS] [RUNS]    (defaults 1000000 and 5; files in build-bench/data)
#   TARNWICK_MOB=FILE bench/merge_bench.sh   takes that monster file as BASE instead
set -euo pipefail
cd "$(dirname "$0")/.."
records=${1:-1000000}
runs=${2:-5}
build=build-bench
data=$build/data

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target tarnwick-db >/dev/null
db=$build/tools/tarnwick-db
mkdir -p "$data"

base=${TARNWICK_MOB:-$data/mob_$records.txt}
[ -f "$base" ] || python3 bench/gen_db.py mob "$records" "$base" --items "$records"
ours=$data/merge_ours.txt
theirs=$data/merge_theirs.txt
work=$data/merge_work
mkdir -p "$work"
# The two sides, the same bytes for the same base.
python3 - "$base" "$ours" "$theirs" <<'PY'
import random, sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")
end = lines.pop() if lines and lines[-1] == b"" else None
def side(seed, column, out):
    rng = random.Random(seed)
    n = len(lines)
    changed = set(rng.sample(range(n), n // 100))
    removed = set(rng.sample(range(n), n // 2000))
    result = []
    for i, line in enumerate(lines):
        if i in removed:
            continue
        if i in changed:
            f = line.split(b",")
            f[column] = str(int(f[column] or 0) + 1).encode()
            line = b",".join(f)
        result.append(line)
        if rng.random() < 0.0005:
            result.append(b"%d,ADDED%d,Added,1,1" % (seed * 10**7 + i, i))
    open(out, "wb").write(b"\r\n".join(result) + b"\r\n")
side(1, 4, sys.argv[2])   # HP
side(2, 5, sys.argv[3])   # SP
PY

measure() { # CMD...: prints "seconds peak_kib"
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || true
    tail -n 1 "$work/time.txt" # after "Command exited with non-zero status 1" when it conflicts
}
declare -a mt mm nt nm
for ((i = 0; i < runs; i++)); do
    cp "$ours" "$work/ours.txt"
    read -r t m < <(measure "$db" merge mob "$base" "$work/ours.txt" "$theirs")
    mt+=("$t") mm+=("$m")
    read -r t m < <(measure "$db" normalize mob "$base" "$work/normalized.txt")
    nt+=("$t") nm+=("$m")
done
"$db" merge --dry-run mob "$base" "$ours" "$theirs" >"$work/listing.txt" 2>"$work/err.txt" &&
    code=0 || code=$?
stats() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END{printf "%s %s\n", v[1], v[int((NR+1)/2)]}'; }
read -r mbest mmed < <(stats "${mt[@]}")
read -r nbest nmed < <(stats "${nt[@]}")
read -r _ mpeak < <(stats "${mm[@]}")
read -r _ npeak < <(stats "${nm[@]}")
size=$(stat -L -c %s "$base")
printf '%-10s %8s %9s %9s %11s %10s\n' command MB "best s" "median s" "peak MB" "peak/size"
awk -v s="$size" -v a="$mbest" -v b="$mmed" -v p="$mpeak" -v c="$nbest" -v d="$nmed" -v q="$npeak" 'BEGIN{
    printf "%-10s %8.1f %9.3f %9.3f %11.1f %10.2f\n", "merge", s/1e6, a, b, p/1024, p*1024/s
    printf "%-10s %8.1f %9.3f %9.3f %11.1f %10.2f\n", "normalize", s/1e6, c, d, q/1024, q*1024/s
    printf "merge / normalize: best %.2f, median %.2f\n", a/c, b/d }'
echo "(merge exit code $code: $(grep -c ': conflict in ' "$work/err.txt") conflicts, records removed" \
    "on one side and changed on the other; it changes $(grep -c '^changed' "$work/listing.txt")" \
    "records, adds $(grep -c '^added' "$work/listing.txt"), removes" \
    "$(grep -c '^removed' "$work/listing.txt"))"
rm -rf "$work"
