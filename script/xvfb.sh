# Sourced by scripts that need a private X server.
# start_xvfb [WIDTHxHEIGHT]: start Xvfb (800x600 unless given) on a free
# display number, export DISPLAY, set xvfb_pid.
start_xvfb() {
    exec 3< <(exec Xvfb -displayfd 1 -screen 0 "${1:-800x600}x24" -nolisten tcp -noreset 2>/dev/null)
    xvfb_pid=$!
    local number
    read -r -t 10 number <&3
    export DISPLAY=":$number"
}
