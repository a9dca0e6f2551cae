#!/usr/bin/env bash
# Benchmarks of tarnwick-db lint and diff against the time tarnwick-db normalize takes to read
# the same files (normalize to /dev/null: a device is written directly, so that run is the read
# plus a cheap write). Each figure is the median of RUNS runs under /usr/bin/time -v, the runs
# of all commands taken in turns.
#   bench/lint_diff.sh [RECORDS] [RUNS]     (defaults 1000000 and 5; files in build-bench/data)
# lint: RECORDS monsters, items and skills together. diff: two RECORDS-monster files, the second
# with 1000 records changed in one field each. Peak memory is the largest resident set divided
# by the size of the files the command reads.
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

generate() { # kind file [options]: the generator gives the same bytes for the same arguments, so
    # a file that exists is kept (remove build-bench/data after changing bench/gen_db.py)
    local kind=$1 file=$2
    shift 2
    [ -f "$file" ] && return
    python3 bench/gen_db.py "$kind" "$records" "$file.new" "$@"
    mv "$file.new" "$file"
}
mob=$data/mob_$records.txt
item=$data/item_$records.txt
skill=$data/skill_$records.txt
changed=$data/mob_${records}_changed.txt
generate mob "$mob" --items "$records"
generate item "$item"
generate skill "$skill" --mobs "$records"
# 1000 monsters, evenly spread, get another HP.
[ -f "$changed" ] || python3 - "$mob" "$changed" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")
step = max(1, (len(lines) - 1) // 1000)
for i in range(0, min(1000 * step, len(lines) - 1), step):
    f = lines[i].split(b",")
    f[4] = str(int(f[4]) + 1).encode()
    lines[i] = b",".join(f)
open(sys.argv[2], "wb").write(b"\r\n".join(lines))
PY

# measure CMD...: prints "seconds peak_kib" of one run, the command's output thrown away
measure() {
    local log
    log=$(mktemp)
    /usr/bin/time -v -o "$log" "$@" >/dev/null || true
    awk -F': ' '/Elapsed \(wall clock\)/{n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]}
                /Maximum resident/{m=$2} END{printf "%.3f %d\n", s, m}' "$log"
    rm -f "$log"
}
# Rounds: each measures every command once, so that a busy machine slows them all alike.
declare -A times peaks
commands=(nm ni ns nc lint diff)
run_one() {
    case $1 in
    nm) measure "$db" normalize mob "$mob" /dev/null ;;
    ni) measure "$db" normalize item "$item" /dev/null ;;
    ns) measure "$db" normalize skill "$skill" /dev/null ;;
    nc) measure "$db" normalize mob "$changed" /dev/null ;;
    lint) measure "$db" lint --mob "$mob" --item "$item" --skill "$skill" ;;
    diff) measure "$db" diff mob "$mob" "$changed" ;;
    esac
}
for ((i = 0; i < runs; i++)); do
    for c in "${commands[@]}"; do
        read -r t m < <(run_one "$c")
        times[$c]+="$t "
        peaks[$c]+="$m "
    done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }
size() { stat -c %s "$@" | awk '{s+=$1} END{print s}'; }
nm_t=$(median "${times[nm]}")
ni_t=$(median "${times[ni]}")
ns_t=$(median "${times[ns]}")
nc_t=$(median "${times[nc]}")
lint_t=$(median "${times[lint]}")
lint_m=$(median "${peaks[lint]}")
diff_t=$(median "${times[diff]}")
diff_m=$(median "${peaks[diff]}")
lint_size=$(size "$mob" "$item" "$skill")
diff_size=$(size "$mob" "$changed")
"$db" lint --mob "$mob" --item "$item" --skill "$skill" >/dev/null && lint_found=0 || lint_found=$?
diff_lines=$("$db" diff mob "$mob" "$changed" | grep -c '^changed' || true)

printf '%-6s %9s %8s %10s %12s %8s %10s\n' command records MB seconds "normalize s" ratio "peak/size"
awk -v r="$records" -v ls="$lint_size" -v ds="$diff_size" -v lt="$lint_t" -v lm="$lint_m" \
    -v dt="$diff_t" -v dm="$diff_m" -v a="$nm_t" -v b="$ni_t" -v c="$ns_t" -v d="$nc_t" 'BEGIN{
    printf "%-6s %9d %8.1f %10.3f %12.3f %8.2f %10.2f\n", "lint", r, ls/1e6, lt, a+b+c, lt/(a+b+c), lm*1024/ls
    printf "%-6s %9d %8.1f %10.3f %12.3f %8.2f %10.2f\n", "diff", r, ds/1e6, dt, a+d, dt/(a+d), dm*1024/ds }'
echo "(lint exit code $lint_found on generated data; diff listed $diff_lines changed records)"
