# Sourced by the scripts that drive a program on a display of their own.
# start_xvfb WIDTHxHEIGHT FILE: Xvfb on a free display of that size (it writes the display's
# number to FILE, its messages to FILE.log); then DISPLAY names the display and xvfb_pid the
# server. Uses the caller's wait_for DESCRIPTION COMMAND...
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$2" 2>>"$2.log" &
    xvfb_pid=$!
    wait_for "Xvfb" test -s "$2"
    DISPLAY=":$(head -n1 "$2")"
    export DISPLAY
}
