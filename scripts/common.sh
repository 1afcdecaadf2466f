# Shell helpers sourced by the scripts of the build, the tests and the benchmarks. A script sets
#   fail_prefix   what its failure lines begin with,
#   patience      how many seconds poll waits (20 unless set),
# and may define on_fail, what it shows or stops before it exits on a failure.

# Says MESSAGE on standard error after $fail_prefix, runs on_fail and exits with status 1.
fail() {
    echo "${fail_prefix-}$*" >&2
    if declare -F on_fail >/dev/null; then on_fail || true; fi
    exit 1
}

# Runs COMMAND every 0.1 s until it succeeds, for up to $patience seconds, then once more, so
# that a command that succeeds just at the deadline still counts; poll's status is its last.
poll() {
    local deadline=$((SECONDS + ${patience:-20}))
    while ((SECONDS < deadline)); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}
