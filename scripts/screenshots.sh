#!/usr/bin/env bash
# Takes the README's screenshots: starts Tarnwick on a private Xvfb display with copies of the
# sample databases, loads them through the menu and photographs each page, the filter, the table of
# all records, the preview of a Replace and the About window.
#
#   scripts/screenshots.sh [OUTDIR]        (default docs/screenshots)
#
# The window keeps the size it starts at. Last, the Monsters and Items pages are taken once more
# at twice the scale (QT_SCALE_FACTOR=2) on a screen twice as large: monsters-2x.png, items-2x.png.
#
# TARNWICK_BUILD names the build folder (default build; built here when the program is missing).
# Installs Xvfb, xdotool, ImageMagick and the DejaVu fonts when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/xvfb.sh
. scripts/kinds.sh
out="${1:-docs/screenshots}"
build="${TARNWICK_BUILD:-build}"

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xdotool >/dev/null || need+=(xdotool)
command -v import >/dev/null || need+=(imagemagick)
fc-list 2>/dev/null | grep -q DejaVuSans || need+=(fonts-dejavu-core)
if [ ${#need[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Installing: ${need[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi

if [ ! -x "$build/app/tarnwick" ]; then
    ./scripts/install-deps.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" --parallel "$(nproc)"
fi

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# wait_for DESCRIPTION COMMAND...: runs COMMAND every 0.1 s until it succeeds, for at most 30 s.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 300); do
        "$@" && return 0
        sleep 0.1
    done
    echo "Timed out waiting for $what" >&2
    cat "$work/app.log" >&2 2>/dev/null || true
    exit 1
}

start_xvfb 1024x768 "$work/display"

mkdir -p "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
read_kinds "$build/tools/tarnwick-db"
for file in "${kind_files[@]}"; do
    cp "samples/$file" "$work/data/"
done
write_settings_file "$work/config/TWK.cfg" "$work/data"

# Keep the pointer off the window so no tool tip shows in the pictures.
xdotool mousemove 1023 767
windows() { xdotool search --onlyvisible --classname tarnwick 2>/dev/null || true; }
count_is() { [ "$(windows | wc -l)" -eq "$1" ]; }

# start_program [ENV...]: starts Tarnwick with a fresh configuration (the window at the size
# it starts at) and waits for its main window, whose id it puts in $main.
start_program() {
    rm -f "$work/config/Tarnwick.conf"
    env XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
        NO_AT_BRIDGE=1 "$@" "$build/app/tarnwick" >"$work/app.log" 2>&1 &
    app_pid=$!
    wait_for "the main window" count_is 1
    main=$(windows)
    xdotool windowfocus --sync "$main"
    # Load -> All default.
    xdotool key --delay 20 alt Right Down
    wait_for "the Load menu" count_is 2
    xdotool key --delay 20 Down Down Return
    wait_for "the menu to close" count_is 1
}

stop_program() {
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

mkdir -p "$out"
shoot() {
    # Let the last keys be painted: a picture taken twice in a row must come out the same.
    local previous=""
    for _ in $(seq 50); do
        sleep 0.2
        import -window "$1" -define png:exclude-chunks=date,time "$work/shot.png"
        local sum
        sum=$(md5sum <"$work/shot.png")
        [ "$sum" = "$previous" ] && break
        previous=$sum
    done
    cp "$work/shot.png" "$out/$2"
    echo "$out/$2"
}

start_program

# Monsters: the fifth monster, whose drop slots name their items. Ctrl+PgDn and Ctrl+PgUp come
# back to the page with the focus on the page tabs; the first Tab goes to the list.
xdotool key --delay 20 ctrl+Next ctrl+Prior Tab Home Down Down Down Down
shoot "$main" monsters.png

# Monster skills: the condition value box shows the condition keywords while it has the focus.
# From the list: State, then Rate to Condition value (Monster ID, Monster name and Skill ID are
# locked).
xdotool key --delay 20 ctrl+Next Tab Tab Tab Tab Tab Tab Tab Tab Tab
shoot "$main" monster-skills.png

# Items: an item with a script in braces inside its equip script.
xdotool key --delay 20 ctrl+Next Tab Home Down Down
shoot "$main" items.png

# The filter: Ctrl+Shift+F on the Monsters page, a field test typed.
xdotool key --delay 20 ctrl+Next ctrl+shift+f
xdotool type --delay 30 'Level>50 Speed<300'
shoot "$main" monsters-filter.png

# The table of all monsters, filtered as the page is: Ctrl+T.
xdotool key ctrl+t
wait_for "the table" count_is 2
table=$(xdotool search --onlyvisible --name '^Table of monsters$' | head -n1)
shoot "$table" table.png
# Replace from the table (Ctrl+H), every "fen" in the names made "Mire": the preview of what
# would change; Escape cancels it, and the change with it.
xdotool key ctrl+h
wait_for "the Replace dialog" count_is 3
xdotool type --delay 30 'fen'
xdotool key Tab
xdotool type --delay 30 'Mire'
xdotool key Tab Down Down Down Return
wait_for "the preview" count_is 3
preview=$(xdotool search --onlyvisible --name '^Tarnwick$' | grep -v "^$main$" | head -n1)
shoot "$preview" replace-preview.png
xdotool key Escape
wait_for "the preview to close" count_is 2
xdotool windowfocus --sync "$table"
# The first Escape empties the table's filter, the second closes the table.
xdotool key --delay 50 Escape Escape
wait_for "the table to close" count_is 1
xdotool windowfocus --sync "$main"

# About: F1.
xdotool key F1
wait_for "the About window" count_is 2
about=$(xdotool search --onlyvisible --name '^About$' | head -n1)
shoot "$about" about.png
stop_program

# Twice the scale, on a screen twice as large.
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
start_xvfb 2048x1536 "$work/display2"
xdotool mousemove 2047 1535
start_program QT_SCALE_FACTOR=2
xdotool key --delay 20 ctrl+Next ctrl+Prior Tab Home Down Down Down Down
shoot "$main" monsters-2x.png
xdotool key --delay 20 ctrl+Prior Tab Home Down Down
shoot "$main" items-2x.png
stop_program
