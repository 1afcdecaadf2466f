# The measuring loop that bench/startup.sh and bench/startup-wine.sh share, sourced by both once
# they run on their own display: one run of a program timed from its start to its window shown
# and on to its exit after a close request, rounds of such runs interleaved, the medians and the
# ratios. The script sets before it calls these:
#   scratch        a folder of its own; NAME.times files and app.log go there
#   launch         a function that starts EXE [ARGS...] in the foreground (run in the background)
#   show_deadline  seconds a window may take to show (default 30)
#   wait_exe       bench/wait_window of a Linux build, if there is one: it reports the window as
#                  the manager maps it, where polling xdotool (without it) sees it up to some
#                  10 ms late, a new process each look, and loads the server meanwhile
bench_name=$(basename "$0")

# The shell's own clock into NOW (ns): date, or a $(...), would add a process to every reading.
now_ns() { local t=${EPOCHREALTIME/[.,]/}; NOW=$((t * 1000)); }

# Whether the window named TITLE is shown, its id into run_once's wid: the next report of wait_window (reading
# from the file descriptor WAITER, for at most 0.2 s), or else one look of xdotool's.
window_shown() {
    local title=$1 waiter=$2
    if [ -n "$waiter" ]; then
        read -r -t 0.2 -u "$waiter" wid && return 0
        # Above 128: the wait timed out; else wait_window has ended without the window.
        [ $? -gt 128 ] || { echo "$bench_name: wait_window saw no window named $title" >&2; exit 1; }
        return 1
    fi
    wid=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1) && [ -n "$wid" ] && return 0
    sleep 0.002
    return 1
}

# One run of EXE [ARGS] whose window is named TITLE: prints "SHOWN_NS CLOSED_NS" measured from
# just before the program starts. xdotool's own --sync waits in steps of half a second, so
# without wait_window it polls.
run_once() {
    local title=$1 exe=$2 t0 t1 t2 wid= rc line waiter= deadline
    shift 2
    if [ -n "${wait_exe:-}" ]; then
        exec {waiter}< <(exec "$wait_exe" "$title" $((${show_deadline:-30} * 1000)))
        read -r -u "$waiter" line && [ "$line" = ready ] || { echo "$bench_name: wait_window did not start" >&2; exit 1; }
    fi
    now_ns; t0=$NOW
    launch "$exe" "$@" >>"$scratch/app.log" 2>&1 &
    app_pid=$!
    deadline=$((t0 + ${show_deadline:-30} * 1000000000))
    until window_shown "$title" "$waiter"; do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            echo "$bench_name: $exe exited before showing its window" >&2; tail -n 20 "$scratch/app.log" >&2; exit 1
        fi
        now_ns
        if [ "$NOW" -gt "$deadline" ]; then
            echo "$bench_name: $exe showed no window named $title within ${show_deadline:-30} s" >&2; exit 1
        fi
    done
    now_ns; t1=$NOW
    [ -z "$waiter" ] || exec {waiter}<&-
    # wmctrl -c asks the window manager to close it (WM_DELETE_WINDOW), as the close box does,
    # so the program runs its close handling and exits on its own.
    wmctrl -i -c "$wid"
    rc=0; wait "$app_pid" || rc=$?
    now_ns; t2=$NOW
    app_pid=
    if [ $rc -ne 0 ]; then
        echo "$bench_name: $exe exited with status $rc after the close request" >&2; tail -n 20 "$scratch/app.log" >&2; exit 1
    fi
    echo "$((t1 - t0)) $((t2 - t0))"
}

# A timed run of EXE [ARGS] whose window is TITLE, added to NAME's times after a pause that lets
# the previous window's after-effects (the server and the window manager tidying up) settle.
timed_run() {
    local name=$1
    shift
    sleep 0.1
    run_once "$@" >>"$scratch/$name.times"
}

# RUNS rounds, round i in the i-th ORDER (cycling): each a list of names whose timed_NAME
# function does one timed run. A dot on standard error per round.
measure_rounds() {
    local runs=$1 i name
    shift
    local orders=("$@")
    for i in $(seq "$runs"); do
        for name in ${orders[(i - 1) % ${#orders[@]}]}; do
            : >>"$scratch/$name.times"
            "timed_$name"
        done
        printf '.' >&2
    done
    echo >&2
}

median_ms() { # the median of the numbers (in ns) on stdin, in milliseconds
    sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m / 1e6 }'
}
# The medians of NAME's runs: to shown, and to closed.
shown_ms() { cut -d' ' -f1 "$scratch/$1.times" | median_ms; }
closed_ms() { cut -d' ' -f2 "$scratch/$1.times" | median_ms; }

# Prints A / B as WHAT beside BASE, with the TARGET ratio met or missed where one is given.
ratio() { awk -v a="$1" -v b="$2" -v what="$3" -v base="$4" -v target="${5:-}" 'BEGIN {
    r = a / b; printf "  %-34s %.2fx %s", what, r, base
    if (target != "") printf " (target %sx) %s", target, (r <= target) ? "OK" : "MISSED"
    printf "\n" }'; }
