#!/usr/bin/env bash
# Lists the functions of the given folders longer than a number of lines (default 40), longest
# first, as clang-tidy's readability-function-size counts them (the body's lines, blank lines and
# comments included). Needs a configured build folder for its compile_commands.json.
#   scripts/function-sizes.sh [-b BUILD] [-n LINES] [FOLDER...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
lines=40
while getopts "b:n:" opt; do
    case $opt in
    b) build=$OPTARG ;;
    n) lines=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- shell pages widgets
folders=$(IFS='|'; echo "$*")
config="{CheckOptions: [{key: readability-function-size.LineThreshold, value: $lines}]}"
find "$@" -name '*.cpp' | sort | while read -r source; do
    clang-tidy -p "$build" --quiet --checks='-*,readability-function-size' --config="$config" \
        --header-filter="^$PWD/($folders)/" "$source" 2>/dev/null || true
done | awk -v root="$PWD/" '
    /warning: function .* exceeds/ {
        match($0, /function \x27[^\x27]*\x27/)
        name = substr($0, RSTART + 10, RLENGTH - 11)
        split($0, at, ":")
        where = at[1] ":" at[2]
        sub(root, "", where)
    }
    /note: [0-9]+ lines including/ {
        match($0, /[0-9]+ lines/)
        print substr($0, RSTART, RLENGTH - 6) "\t" where "\t" name
    }
' | sort -rn | uniq
