# shellcheck shell=bash
# Sourced by the install and package tests: the expected file list, and the
# game started from a desktop entry the way a launcher starts it.

# Hard limits, so that a game that never opens its window or never takes the
# ESC key fails the test instead of hanging it.
game_timeout_s=30
window_polls=150 # 0.1 s apart

# fail MESSAGE: report a failed check and go on; the test exits with $failed.
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# expected_files BINDIR: the installed files, relative to the prefix, sorted.
expected_files() {
    grep -v '^#' "$(dirname "${BASH_SOURCE[0]}")/installed_files.txt" |
        sed "s|^BINDIR/|$1/|" | LC_ALL=C sort
}

# run_until_escape CLASS CMD...: run the game on $DISPLAY, wait for its
# window, the one whose WM_CLASS instance and class are both CLASS, press ESC
# and fail unless it ends with status 0.
run_until_escape() {
    local class=$1
    shift
    local exact="^${class//./\\.}\$"
    timeout -k 5 "$game_timeout_s" "$@" &
    local pid=$! win="" status=0 i
    for ((i = 0; i < window_polls; i++)); do
        win=$(xdotool search --all --onlyvisible --classname --class "$exact" 2>/dev/null | head -1) ||
            true
        [ -n "$win" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$win" ]; then
        echo "FAIL: no window of class $class from: $*"
        kill "$pid" 2>/dev/null || true
        wait "$pid" || true
        return 1
    fi
    # Without a window manager the key goes to the window under the pointer.
    # The keyboard is installed just after the window appears, so press again
    # until the game takes it; the timeout bounds this loop too.
    xdotool mousemove --window "$win" 320 240
    while kill -0 "$pid" 2>/dev/null; do
        xdotool key Escape 2>/dev/null || true
        sleep 0.2
    done
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL: $* ended with status $status after ESC"
        return 1
    fi
}

# launch_from_entry ENTRY BINDIR: run the entry's Exec line as a launcher
# does, with BINDIR first on PATH, and check it runs the game from BINDIR in
# a window of the class the entry names, by which docks tie the two.
launch_from_entry() {
    local entry=$1 bindir=$2 word found class
    local -a words=() argv=()
    class=$(sed -n 's/^StartupWMClass=//p' "$entry")
    if [ -z "$class" ]; then
        echo "FAIL: no StartupWMClass in $entry"
        return 1
    fi
    read -ra words <<<"$(sed -n 's/^Exec=//p' "$entry")"
    # No file is passed, so every field code (%f, %U, ...) expands to nothing.
    for word in "${words[@]}"; do
        [[ $word == %? ]] || argv+=("$word")
    done
    if [ ${#argv[@]} -eq 0 ]; then
        echo "FAIL: no Exec line in $entry"
        return 1
    fi
    found=$(PATH="$bindir:$PATH" command -v "${argv[0]}") || true
    if [ "$found" != "$bindir/juggle" ]; then
        echo "FAIL: Exec=${argv[*]} finds '${found}', not $bindir/juggle"
        return 1
    fi
    PATH="$bindir:$PATH" run_until_escape "$class" "${argv[@]}"
}
