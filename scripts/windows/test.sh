#!/usr/bin/env bash
# Tests the Windows build under wine (not on Windows itself):
#  1. the test suite (store, tarnwick-db, widget and settings tests), offscreen;
#  2. the zip, unpacked alone: each sample round-tripped through tarnwick-db.exe, compared byte
#     for byte with what the Linux build writes; the same under a Japanese file name;
#  3. tarnwick.exe from the zip, started on a private Xvfb display with the windows platform
#     plugin: it loads every sample (Load -> All default), saves them (Ctrl+Shift+S), which
#     must rewrite them unchanged, and quits.
# Builds first (scripts/windows/build.sh). Tests that cannot work under wine are skipped with
# their reason, listed below.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
. scripts/xvfb.sh
. scripts/kinds.sh
qt=${TARNWICK_QT_MINGW:-$HOME/.cache/tarnwick/qt-6.4.2-mingw}
build=build-windows
say() { echo "[windows-test $(date -u +%H:%M:%S)] $*"; }

./scripts/windows/build.sh

# Windows paths of Unix ones: wine shows the root as drive Z:.
winpath() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); echo "Z:${p//\//\\}"; }

# A wine prefix of this checkout's own, so that the session started and ended below is never
# another checkout's, whose tests may be running meanwhile. TARNWICK_WINEPREFIX names another.
export WINEPREFIX=${TARNWICK_WINEPREFIX:-$repo/$build/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No installers for wine's Mono and Gecko: nothing here uses them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine hands no QT_* variable to Windows programs; WINEQT_<NAME> sets QT_<NAME> inside. Other
# variables, XDG_CONFIG_HOME among them, pass as they are.
export WINEQT_FORCE_STDERR_LOGGING=1 # else the tests' output goes to the debugger
export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'
unset QT_QPA_PLATFORM
if [ ! -d "$WINEPREFIX" ]; then
    say "Making the wine prefix $WINEPREFIX"
    wine wineboot --init >/dev/null 2>&1 || true
    wineserver -w
fi
failed=0
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
session=0
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    if [ "$session" -eq 1 ]; then wineserver -k 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# The wine session (wineserver, and services.exe, explorer.exe, winedevice.exe, plugplay.exe,
# svchost.exe and rpcss.exe beside it) is started here, apart from the tests, and kept until their
# programs have all run. Else the first test to start a program starts the session, whose programs
# take over that test's output along with its handles: ctest then waits for that output to end
# until the last program of the whole run has ended and the session with it, and that test seems
# to stall for as long as the rest of the suite takes. A session of its own (-p: it stays while
# no program runs) is also not ended and started anew in a gap between two tests.
end_session() {
    wineserver -k 2>/dev/null || true
    wineserver -w
    session=0
}
start_session() {
    end_session # one that a stopped run left
    wineserver -p >>"$work/wineserver.log" 2>&1
    session=1
    wine wineboot </dev/null >/dev/null 2>&1
}
start_session

# --- 1. The test suite -------------------------------------------------------------------------
# Tests that cannot run under wine, with the reason:
declare -A skipped=(
)
exclude=$(IFS='|'; echo "${!skipped[*]}")
for name in "${!skipped[@]}"; do
    say "skipped under wine: $name: ${skipped[$name]}"
done
say "Running the test suite under wine"
export WINEPATH="$(winpath "$qt/bin");$(winpath /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(winpath /usr/x86_64-w64-mingw32/lib)"
# Tests that fail are run once more, alone, in case wine itself failed them; both results stay
# in the log.
if ! WINEQT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure \
    --parallel "${TARNWICK_JOBS:-2}" ${exclude:+-E "^($exclude)\$"}; then
    say "Running the failed tests once more, alone"
    WINEQT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --rerun-failed ||
        failed=1
fi
unset WINEPATH

# --- 2. The zip alone, and the samples through tarnwick-db.exe -----------------------------------
(cd "$work" && cmake -E tar xf "$repo/$build/tarnwick-windows.zip")
zip=$work/tarnwick-windows

# The Linux build's tarnwick-db writes what a save on Linux writes.
if [ ! -x build/tools/tarnwick-db ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --parallel "${TARNWICK_JOBS:-2}" --target tarnwick-db
fi
mkdir -p "$work/rt"
read_kinds build/tools/tarnwick-db
for k in "${!kind_names[@]}"; do
    kind=${kind_names[k]}
    sample=${kind_files[k]}
    build/tools/tarnwick-db normalize "$kind" "samples/$sample" "$work/rt/linux-$sample"
    # The Japanese name reaches the file through the UTF-16 command line.
    cp "samples/$sample" "$work/rt/魔物-$sample"
    for name in "$sample" "魔物-$sample"; do
        source=$(winpath "samples/$sample")
        [ "$name" = "$sample" ] || source=$(winpath "$work/rt/$name")
        if wine "$zip/tarnwick-db.exe" normalize "$kind" "$source" \
            "$(winpath "$work/rt/windows-$name")" &&
            cmp "$work/rt/linux-$sample" "$work/rt/windows-$name"; then
            say "round trip of $name: the same bytes as on Linux ($(stat -c %s "$work/rt/windows-$name") bytes)"
        else
            say "FAILED: round trip of $name"
            failed=1
        fi
    done
done

# --- 3. tarnwick.exe on a display ----------------------------------------------------------------
wait_for() {
    local what=$1
    shift
    for _ in $(seq 600); do
        "$@" && return 0
        sleep 0.1
    done
    say "FAILED: timed out waiting for $what"
    return 1
}
start_xvfb 1024x768 "$work/display"
mkdir -p "$work/config" "$work/data"
for sample in "${kind_files[@]}"; do
    cp "samples/$sample" "$work/data/"
done
# Old dates: a save shows as a new one.
touch -d '2001-01-01' "$work/data/"*.txt
write_settings_file "$work/config/TWK.cfg" "$work/data" winpath
main_window() { xdotool search --onlyvisible --name '^Tarnwick' 2>/dev/null | head -n1; }
has_main_window() { [ -n "$(main_window)" ]; }
saved() {
    [ "$(find "$work/data" -name '*.txt' -newer "$work/config/TWK.cfg" | wc -l)" -eq ${#kind_files[@]} ]
}
gone() { ! kill -0 "$app_pid" 2>/dev/null; }
# The session of the steps above has its desktop on no display: the program's window could not
# be made. It is ended; the next one starts on this display.
end_session
say "Starting tarnwick.exe with the windows platform plugin"
# Wine 8 lacks EnableNonClientDpiScaling, which Qt's per-monitor DPI mode needs to create a
# window: the program runs system-DPI-aware here (Windows itself has the call).
XDG_CONFIG_HOME="$(winpath "$work/config")" WINEQT_QPA_PLATFORM=windows:dpiawareness=1 \
    wine "$zip/tarnwick.exe" >"$work/app.log" 2>&1 &
app_pid=$!
if wait_for "the main window" has_main_window; then
    main=$(main_window)
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    sleep 1
    # Load -> All default, then Save -> All files.
    # Up from the top of the opened menu lands on its last entry (Import CSV…), whether or not
    # the first one was highlighted as the menu opened; All default stands above it.
    xdotool key --delay 300 alt Right Down Up Up Return
    sleep 2
    xdotool key --delay 100 ctrl+shift+s
    if wait_for "every file to be saved" saved; then
        for sample in "${kind_files[@]}"; do
            cmp "samples/$sample" "$work/data/$sample" || failed=1
        done
        say "tarnwick.exe loaded and saved the samples, unchanged"
    else
        failed=1
    fi
    if [ -n "${TARNWICK_WINDOWS_SHOT:-}" ]; then
        xdotool key --delay 100 ctrl+Next ctrl+Prior Tab Home Down Down Down Down
        sleep 2
        import -window root -crop 1024x768+0+0 "$TARNWICK_WINDOWS_SHOT"
        say "screenshot: $TARNWICK_WINDOWS_SHOT"
    fi
    # eXit, the first entry of the menu bar.
    xdotool key --delay 100 alt Return
    if wait_for "the program to end" gone; then
        say "tarnwick.exe ended through eXit"
    else
        failed=1
    fi
else
    failed=1
fi
if [ "$failed" -ne 0 ]; then
    cat "$work/app.log" >&2
    say "FAILED"
    exit 1
fi
app_pid=""
say "All passed"
