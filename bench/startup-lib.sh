# The measuring loop that bench/startup.sh and bench/startup-wine.sh share, sourced by both once
# they run on their own display: one run of a program timed from its start to its window shown
# and on to its exit after a close request, rounds of such runs interleaved, the medians and the
# ratios. The script sets before it calls these:
#   scratch        a folder of its own; NAME.times files and app.log go there
#   launch         a function that starts EXE [ARGS...] in the foreground (run in the background)
#   show_deadline  seconds a window may take to show (default 30)
bench_name=$(basename "$0")

now_ns() { date +%s%N; }

# One run of EXE [ARGS] whose window is named TITLE: prints "SHOWN_NS CLOSED_NS" measured from
# just before the program starts. xdotool's own --sync waits in steps of half a second, so poll.
run_once() {
    local title=$1 exe=$2 t0 t1 t2 wid= rc
    shift 2
    t0=$(now_ns)
    launch "$exe" "$@" >>"$scratch/app.log" 2>&1 &
    app_pid=$!
    local deadline=$((t0 + ${show_deadline:-30} * 1000000000))
    until wid=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1) && [ -n "$wid" ]; do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            echo "$bench_name: $exe exited before showing its window" >&2; tail -n 20 "$scratch/app.log" >&2; exit 1
        fi
        if [ "$(now_ns)" -gt "$deadline" ]; then
            echo "$bench_name: $exe showed no window named $title within ${show_deadline:-30} s" >&2; exit 1
        fi
        sleep 0.002
    done
    t1=$(now_ns)
    # wmctrl -c asks the window manager to close it (WM_DELETE_WINDOW), as the close box does,
    # so the program runs its close handling and exits on its own.
    wmctrl -i -c "$wid"
    rc=0; wait "$app_pid" || rc=$?
    t2=$(now_ns)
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
