#!/usr/bin/env bash
# Times the editor's commands from outside the program, as a user sees them: the real tarnwick
# runs on a private Xvfb display, twkprobe sends a key or a click through XTEST and reads the
# screen rectangle of the result about every millisecond, until it first changes and until it
# has stayed the same for 500 ms while the program answers pings (so a frozen program is never
# taken as done). Each figure is milliseconds from the moment the key or click was sent.
#   bench/outside/run.sh [RECORDS [SESSIONS [REPEATS]]]   (defaults 1000000, 3, 5)
# SESSIONS starts of the program, each loading the items and the monsters (Load -> Default on
# each page), then REPEATS filter keystrokes and sorts, one opening of the table, one Replace
# (a -> A in every monster name, match case) and its Undo. The commands of one session are the
# repeats of many_bench (bench/many_bench.cpp), whose in-process figures on the same build and
# files are printed beside them (INPROCESS=0 leaves them out).
# Environment: DATA, the folder of mob_RECORDS.txt and item_RECORDS.txt (default
# build-bench/data; made by bench/gen_db.py when missing); BUILD, the Release build folder
# (default build-bench); WINDOW, the main window's size (default 760x645, the size many_bench's
# window takes offscreen); INTERVAL, the microseconds between two reads of the screen (1000);
# KEEP=1 keeps the work folder (probe.log: each measurement's probe output; the layouts; the
# program's messages).
#
# Where the widgets stand is learnt once, in an untimed first start of the program into which
# bench/outside/locate.cpp is loaded (LD_PRELOAD); the timed starts run the program as it is and
# find the same layout: same screen, settings, window size and files.
set -euo pipefail
cd "$(dirname "$0")/../.."
records=${1:-1000000}
sessions=${2:-3}
repeats=${3:-5}
build=${BUILD:-build-bench}
data=${DATA:-$build/data}
window=${WINDOW:-760x645}
interval=${INTERVAL:-1000}

# Packages: the X server, and the headers the probe is built with.
needed=(xvfb libx11-dev libxext-dev libxtst-dev)
missing=()
for p in "${needed[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target tarnwick twkprobe twklocate many_bench >/dev/null
probe=$build/bench/outside/twkprobe
locator=$(pwd)/$build/bench/outside/libtwklocate.so
[ -x "$probe" ] || { echo "twkprobe was not built (libX11, libXext, libXtst?)" >&2; exit 1; }

mkdir -p "$data"
mob=$data/mob_$records.txt
item=$data/item_$records.txt
[ -f "$mob" ] || python3 bench/gen_db.py mob "$records" "$mob" --items "$records"
[ -f "$item" ] || python3 bench/gen_db.py item "$records" "$item"

work=$(mktemp -d /tmp/tarnwick-outside.XXXXXX)
program_pid=""
xvfb_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    if [ "${KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
wait_for() { # DESCRIPTION COMMAND...: polls for up to 60 s
    local what=$1
    shift
    for _ in $(seq 600); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "timed out waiting for $what" >&2
    exit 1
}
# shellcheck source=scripts/xvfb.sh
. scripts/xvfb.sh
start_xvfb 2560x1440 "$work/display"
park=2559,1439 # the pointer waits in a corner no window covers: no hover, no tool tip
"$probe" pointer "${park%,*}" "${park#*,}"

# --- The program ----------------------------------------------------------------------------

start_program() { # SESSION [locate]: a fresh configuration each time, the same window place
    local config=$work/config-$1
    mkdir -p "$config" "$work/runtime"
    chmod 700 "$work/runtime"
    printf '#7\r\n%s\r\n%s\r\n%s\r\n' "$(realpath "$item")" "$(realpath "$mob")" \
        "$work/no_skills.txt" >"$config/TWK.cfg"
    printf '[window]\ngeometry=@Rect(20 40 %s %s)\nmaximized=false\n' "${window%x*}" \
        "${window#*x}" >"$config/Tarnwick.conf"
    local preload=()
    [ "${2:-}" = locate ] && preload=(LD_PRELOAD="$locator" TWK_LOCATE_OUT="$work/where.txt")
    env -u DBUS_SESSION_BUS_ADDRESS -u QT_STYLE_OVERRIDE XDG_CONFIG_HOME="$config" \
        XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 "${preload[@]}" \
        "$build/app/tarnwick" >>"$work/tarnwick.log" 2>&1 &
    program_pid=$!
    local found
    found=$("$probe" window --timeout 30000 Tarnwick)
    main=${found%% *}
    "$probe" focus "$main"
    # The timed starts rely on the layout of the locating start: the same window in the same place.
    if [ -f "$work/layout-start.txt" ]; then
        local learnt
        learnt=$(awk '$1 == "window" && $2 == "Form1" { print $3, $4, $5, $6 }' \
            "$work/layout-start.txt")
        [ "${found#* }" = "$learnt" ] ||
            echo "warning: the main window stands at ${found#* }, not at $learnt as learnt" >&2
    fi
}

stop_program() {
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}

locating=0
locate() { # NAME: in the locating run, where the widgets stand now, kept as layout-NAME.txt
    [ $locating = 1 ] || return 0
    rm -f "$work/where.txt"
    kill -USR1 "$program_pid"
    wait_for "the layout" test -s "$work/where.txt"
    mv "$work/where.txt" "$work/layout-$1.txt"
}
rect() { # LAYOUT WIDGET: X,Y,W,H
    awk -v w="$2" '$1 == w { print $2 "," $3 "," $4 "," $5; found = 1; exit }
        END { if (!found) exit 1 }' "$work/layout-$1.txt" ||
        { echo "no $2 in the layout $1" >&2; exit 1; }
}
centre() { # LAYOUT WIDGET: X,Y
    local r
    r=$(rect "$1" "$2")
    IFS=, read -r x y w h <<<"$r"
    echo "$((x + w / 2)),$((y + h / 2))"
}

settle() { # RECT...: until the rectangles and the program have been still for 500 ms
    local args=()
    for r in "$@"; do args+=(--region "r=$r"); done
    "$probe" settle --ping "$main" --timeout 30000 "${args[@]}" >/dev/null || true
}

# measure NAME PROBE-ARGS...: one timed command; its figures go to results.txt (in timed runs).
measure() {
    local name=$1
    shift
    local out
    out=$("$probe" measure --ping "$main" --interval "$interval" --timeout 120000 "$@" || true)
    printf '== %s\n%s\n' "$name" "$out" >>"$work/probe.log"
    if [ $locating = 0 ]; then
        printf '%s\t%s\n' "$name" "$(head -n1 <<<"$out")" >>"$work/results.txt"
        grep '^window' <<<"$out" | sed "s/^/$name\t/" >>"$work/windows.txt" || true
    fi
    if ! grep -q 'still=1' <<<"$out"; then
        echo "warning: $name did not come to rest within the time-out" >&2
    fi
}

menu_entry() { # RIGHTS DOWNS: opens a menu of the bar and goes to an entry, without choosing it
    local open=(alt) entry=()
    for _ in $(seq "$1"); do open+=(Right); done
    for _ in $(seq "$2"); do entry+=(Down); done
    "$probe" key "${open[@]}" Down
    "$probe" window --except "$main" --timeout 10000 Tarnwick >/dev/null
    [ ${#entry[@]} -eq 0 ] || "$probe" key "${entry[@]}"
    sleep 0.2
}

# --- One session: the commands of many_bench, in its order ---------------------------------

queries=("ni" "nim" "nimo" "Level>90" "Level>90 HP<20000")

# A keystroke in the filter box (Ctrl+Shift+F goes there and selects its text): the query but
# its last letter first, untimed, then the last letter. LIST: the monster list.
filter_keystrokes() {
    local list=$1
    for i in $(seq 0 $((repeats - 1))); do
        local q=${queries[i % 5]}
        "$probe" key ctrl+shift+f
        "$probe" type "${q%?}"
        settle "$list"
        measure "Filter keystroke" --region "list=$list" --type "${q: -1}"
    done
    "$probe" key ctrl+shift+f BackSpace
    settle "$list"
}

# A click on the header "Name" (in the frozen columns at the left) and "HP". TABLE: the table.
sorts() {
    local table=$1
    for column in "Name:FrozenColumns.header[Name]" "HP:Table.header[HP]"; do
        local at
        at=$(centre table "${column#*:}")
        for _ in $(seq "$repeats"); do
            "$probe" pointer "${at%,*}" "${at#*,}"
            settle "$table"
            measure "Sort the table by ${column%%:*}" --region "table=$table" --click "$at" \
                --pointer "$park"
        done
    done
    "$probe" pointer "${park%,*}" "${park#*,}"
}

# Edit -> Replace (Ctrl+H) in the main window: a -> A in the Name of every monster, match case;
# then Undo. The dialogs are moved off the list first, as a user moves a dialog out of the way.
replace_and_undo() {
    local list=$1 table=$2 aside_x=$3
    "$probe" focus "$main"
    "$probe" key ctrl+h
    local dialog
    dialog=$("$probe" window --timeout 10000 Replace | cut -d' ' -f1)
    "$probe" move "$dialog" "$aside_x" 600
    "$probe" focus "$dialog"
    sleep 0.3
    "$probe" key ctrl+a
    "$probe" type a
    "$probe" key Tab ctrl+a
    "$probe" type A
    # In: Home is "All fields", the third after it "Name"; then on to Match case.
    "$probe" key Tab Home Down Down Down Tab Tab Tab space
    sleep 0.2
    measure "Replace: until the preview shows" --window "preview=Tarnwick@500x300" --key Return
    local preview
    preview=$("$probe" window --except "$main" --min 500x300 --timeout 60000 Tarnwick |
        cut -d' ' -f1)
    "$probe" move "$preview" "$aside_x" 600
    "$probe" focus "$preview"
    settle "$list"
    measure "Replace: from Replace in the preview" --region "list=$list" --region "table=$table" \
        --key Return
    "$probe" window --timeout 5000 "Tarnwick*" >/dev/null ||
        echo "warning: the main window's title shows no change after Replace" >&2
    "$probe" focus "$main"
    settle "$list"
    measure "Undo the replace" --region "list=$list" --region "table=$table" --key ctrl+z
}

# SESSION [locate]: one start of the program. The locating run only learns where the widgets
# stand (after the loads, with the table open) and what a read costs.
session() {
    start_program "$1" "${2:-}"
    locate start
    local main_x main_w
    IFS=, read -r main_x _ main_w _ <<<"$(awk '$1 == "window" && $2 == "Form1" {
        print $3 "," $4 "," $5 "," $6 }' "$work/layout-start.txt")"
    local aside_x=$((main_x + main_w + 20))

    # Load -> Default on the Items page, then on the Monsters page. Their lists show the load.
    "$probe" key ctrl+Prior
    settle "$(rect start Form1)"
    locate items
    menu_entry 1 1
    measure "Load items" --region "list=$(rect items ItemList)" --key Return
    "$probe" focus "$main" # a progress dialog that closes leaves the focus nowhere
    "$probe" key ctrl+Next
    settle "$(rect start Form1)"
    locate monsters
    local list
    list=$(rect monsters MonsterList)
    menu_entry 1 1
    measure "Load monsters" --region "list=$list" --key Return
    "$probe" focus "$main"
    settle "$list"
    [ $locating = 1 ] || filter_keystrokes "$list"

    # View -> Table (Ctrl+T): the new window, less the text cursor that blinks at the start of
    # its empty filter box (the strip of 16 pixels at the box's left).
    local table_win
    if [ $locating = 1 ]; then
        "$probe" key ctrl+t
        table_win=$("$probe" window --timeout 60000 "Table of monsters" | cut -d' ' -f1)
        settle "$(rect start Form1)"
        locate table-opened
    else
        local x y h
        IFS=, read -r x y _ h <<<"$(rect table-opened TableFilter)"
        measure "Open the table" --window "table=Table of monsters" --mask "$x,$y,16,$h" \
            --key ctrl+t
        table_win=$("$probe" window --timeout 60000 "Table of monsters" | cut -d' ' -f1)
    fi
    # Beside the main window, as a user drags it, so that it covers none of the list.
    "$probe" move "$table_win" "$aside_x" 40
    settle "$(rect start Form1)"
    locate table
    local table
    table=$(rect table Table)
    if [ $locating = 1 ]; then
        # What one read of the watched rectangles costs, the program idle.
        "$probe" overhead --count 1000 "$list" >"$work/overhead.txt"
        "$probe" overhead --count 1000 "$table" >>"$work/overhead.txt"
        # And that an idle program's list stays the same: no change the probe would time.
        local idle
        idle=$("$probe" measure --ping "$main" --timeout 3000 --region "list=$list" \
            --region "table=$table" --pointer "$park" || true)
        echo "3 s, list and table (first=-1: no change): $(head -n1 <<<"$idle")" \
            >>"$work/overhead.txt"
    else
        sorts "$table"
        replace_and_undo "$list" "$table" "$aside_x"
    fi
    stop_program
}

echo "Learning the layout (an untimed start with bench/outside/locate.cpp loaded)..."
locating=1
session 0 locate
locating=0
for s in $(seq "$sessions"); do
    echo "Session $s of $sessions..."
    session "$s"
done

# --- The table ------------------------------------------------------------------------------

inprocess=$work/inprocess.txt
if [ "${INPROCESS:-1}" != 0 ]; then
    echo "many_bench on the same build and files..."
    QT_QPA_PLATFORM=offscreen "$build/bench/many_bench" "$mob" "$item" "$repeats" \
        >"$inprocess" 2>/dev/null || true
fi
touch "$inprocess"

echo
echo "From outside: ms from the key or click until the screen region first changed and until its"
echo "last change before it stayed still (min / median / max of $sessions sessions x the repeats);"
echo "freeze: the longest the program took to answer a ping meanwhile. In-process: many_bench's"
echo "median (max) until the screen shows the result, on the same build and files."
python3 - "$work/results.txt" "$inprocess" "$sessions" <<'EOF'
import re, sys, statistics
results, inprocess, sessions = sys.argv[1], sys.argv[2], int(sys.argv[3])
rows = {}
for line in open(results):
    name, fields = line.rstrip("\n").split("\t")
    f = dict(kv.split("=") for kv in fields.split())
    rows.setdefault(name, []).append(f)
inside, frozen, row = {}, {}, None
for line in open(inprocess):
    m = re.match(r"(.{46}) +([\d.]+) +([\d.]+|\(once\))", line)
    if row and line.startswith("  longest freeze"):
        frozen[row] = line.split()[2]
    elif m:
        row = m.group(1).strip()
        inside[row] = (m.group(2), m.group(3))
same = {  # the many_bench row of the same command: (row, figure)
    "Load items": ("Load items", None),
    "Load monsters": ("Load monsters", None),
    "Filter keystroke": ("Filter keystroke: first screen", "Filter keystroke: first screen: every row"),
    "Open the table": ("Open the table", None),
    "Sort the table by Name": ("Sort the table by Name", None),
    "Sort the table by HP": ("Sort the table by HP", None),
    "Undo the replace": ("Undo the replace", None),
}
def spread(values):
    v = sorted(values)
    return f"{v[0]:7.1f} {statistics.median(v):7.1f} {v[-1]:7.1f}"
def figure(row):
    if row not in inside:
        return ""
    median, top = inside[row]
    text = median if top == "(once)" else f"{median} ({top})"
    return text + (f", freeze {frozen[row]}" if row in frozen else "")
print(f"{'command':38} {'n':>3} {'first change':>23} {'last change':>23} {'freeze':>7}  in-process")
print(f"{'':38} {'':>3} {'min  median     max':>23} {'min  median     max':>23}")
for name, runs in rows.items():
    firsts = [float(r["first"]) for r in runs if float(r["first"]) >= 0]
    lasts = [float(r["last"]) for r in runs if float(r["last"]) >= 0]
    freeze = max(float(r["freeze"]) for r in runs)
    rest = "" if all(r["still"] == "1" for r in runs) else "  (some did not come to rest)"
    first_row, last_row = same.get(name, (None, None))
    inproc = figure(first_row) if first_row else ""
    if inproc and last_row:
        inproc = f"first screen {inproc}, every row {figure(last_row)}"
    print(f"{name:38} {len(runs):3} {spread(firsts) if firsts else '-':>23} "
          f"{spread(lasts) if lasts else '-':>23} {freeze:7.1f}  {inproc}{rest}")
steps = ["Replace: until the preview shows", "Replace: from Replace in the preview"]
if all(s in rows for s in steps):
    both = [statistics.median(float(r["last"]) for r in rows[s]) for s in steps]
    print(f"Replace, both steps: {both[0]:.1f} + {both[1]:.1f} = {sum(both):.1f} ms (medians of the "
          f"last changes; in-process {figure('Replace in every name') or '-'}, both steps in one)")
runs = [r for rs in rows.values() for r in rs]
print()
print(f"Reads of the screen: every {statistics.mean(float(r['interval']) for r in runs):.2f} ms on "
      f"average, the largest gap {max(float(r['maxgap']) for r in runs):.1f} ms; a read took "
      f"{statistics.mean(float(r['poll']) for r in runs):.2f} ms on average (request to reply), "
      f"{'through MIT-SHM' if all(r['shm'] == '1' for r in runs) else 'partly through XGetImage'}.")
EOF
sed 's/^/Program idle: /' "$work/overhead.txt"
touch "$work/windows.txt"
echo
echo "Other windows mapped while a command was timed (progress dialogs):"
awk -F'\t' '$2 ~ / map / && $2 !~ /watched=/ {
        c = split($2, w, " "); title = $2; sub(/^[^"]*"/, "", title); sub(/".*/, "", title)
        key = $1 " \"" title "\" " w[c]; n[key]++; if (!(key in at)) at[key] = w[2]
    }
    END { for (k in n) printf "  %s, %d time(s), first at %s ms\n", k, n[k], at[k] }' \
    "$work/windows.txt" | sort | grep . || echo "  (none)"
if grep -q . "$work/tarnwick.log" 2>/dev/null; then
    echo
    echo "tarnwick said:"
    sort "$work/tarnwick.log" | uniq -c | head -n 20
fi
