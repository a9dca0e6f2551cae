#!/usr/bin/env bash
# The round trip of a whole file against a durable copy of it: `tarnwick-db normalize` (read,
# then write beside the target, fsync, rename) of one builds or several, next to
# `dd conv=fsync` of the same file; the builds and dd take turns, and each time is the best of
# RUNS. Peak memory (maximum resident set) is divided by the file's size.
#   bench/roundtrip.sh RUNS OUT_DIR FILE:KIND... -- TARNWICK_DB...
# e.g. bench/roundtrip.sh 5 /tmp/rt data/mob.txt:mob data/item.txt:item -- old/tarnwick-db new/tarnwick-db
set -euo pipefail
runs=$1 out=$2
shift 2
files=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do files+=("$1"); shift; done
shift
tools=("$@")
mkdir -p "$out"

# Prints "seconds peak_kib" of one run of the command.
measure() {
    /usr/bin/time -f '%e %M' -o "$out/time.txt" "$@" >/dev/null
    cat "$out/time.txt"
}

printf '%-6s %8s  %-40s %9s %9s %10s\n' kind MB program "best s" "/ dd" "peak/size"
for entry in "${files[@]}"; do
    file=${entry%:*} kind=${entry##*:}
    size=$(stat -c %s "$file")
    declare -A best=() peak=()
    for ((i = 0; i < runs; i++)); do
        for t in dd "${tools[@]}"; do
            rm -f "$out/copy.txt"
            if [ "$t" = dd ]; then
                r=$(measure dd if="$file" of="$out/copy.txt" bs=1M conv=fsync status=none)
            else
                r=$(measure "$t" normalize "$kind" "$file" "$out/copy.txt")
            fi
            s=${r% *} m=${r#* }
            if [ -z "${best[$t]:-}" ] || awk -v a="$s" -v b="${best[$t]}" 'BEGIN{exit !(a<b)}'; then
                best[$t]=$s
            fi
            [ -n "${peak[$t]:-}" ] && [ "${peak[$t]}" -ge "$m" ] || peak[$t]=$m
        done
        cmp -s "$file" "$out/copy.txt" || echo "note: $t wrote other bytes than $file holds" >&2
    done
    for t in dd "${tools[@]}"; do
        awk -v k="$kind" -v sz="$size" -v t="$t" -v s="${best[$t]}" -v d="${best[dd]}" \
            -v m="${peak[$t]}" 'BEGIN{printf "%-6s %8.1f  %-40s %9.3f %9.2f %10.2f\n",
                k, sz/1e6, t, s, s/d, m*1024/sz}'
    done
    unset best peak
done
rm -f "$out/copy.txt" "$out/time.txt"
