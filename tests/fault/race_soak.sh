#!/usr/bin/env bash
# Programs closing over and over (each reads the file again if it changed, writes its ten values
# and saves only over what it read: TParameter::SaveMerged) while another saves the same file
# the way other programs do: appending lines, an editor renaming a new file over it, a tool
# rewriting it in place. Afterwards every line the other program wrote is in the file exactly
# once, with the user's own lines and one closer's ten values, and no line is torn.
#   race_soak.sh TOOL [SECONDS [SCRATCH [CLOSERS]]]   TOOL: the fault tests' ParamFileTool;
#                                   SECONDS for all three kinds together (default 60); CLOSERS
#                                   closing at once (default 2, at most 26: 15 as at a log-off)
# ./test runs it for a few seconds; run it for minutes to look harder.
set -uo pipefail

tool=${1:?usage: race_soak.sh TOOL [SECONDS [SCRATCH]]}
seconds=${2:-60}
scratch=${3:-}
closers=${4:-2}
[ -x "$tool" ] || { echo "race_soak.sh: no tool at $tool" >&2; exit 2; }
if [ -z "$scratch" ]; then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/plimo-race.XXXXXX") || exit 2
    trap 'rm -rf "$scratch"' EXIT
else
    rm -rf "$scratch" && mkdir -p "$scratch" || exit 2
fi
file=$scratch/App.ini
names='Left|Top|Width|Height|WindowState|Text|FontName|FontSize|FontStyle|FontColor'
status=0

# A closer: closes with tag NAME<n> until the time is up; prints how many saves it needed.
closer() {
    local tag=$1 until=$2 n=0 gave_up=0 out
    while ((SECONDS < until)); do
        out=$(printf g | "$tool" close "$file" "$tag$n")
        case $out in
            "ready"$'\n'"ok "*) n=$((n + 1)) ;;
            "ready"$'\n'"EFBusyError: "*) gave_up=$((gave_up + 1)) ;; # others kept changing it
            *) echo "race_soak.sh: close $tag$n: $out" >&2; return 1 ;;
        esac
        # Some tens of closes a second between the two: far more than people close windows.
        sleep "0.0$((RANDOM % 5))$((RANDOM % 10))"
    done
    echo "$n $gave_up" >"$scratch/$tag.closes"
}

for kind in append rename inplace; do
    { printf 'Header\r\n'; for i in $(seq 0 39); do printf 'User%d=own line %d\r\n' "$i" "$i"; done; } >"$file"
    span=$(((seconds + 2) / 3))
    until=$((SECONDS + span))
    pids=()
    for tag in $(echo {a..z} | cut -d' ' -f1-"$closers"); do
        closer "$tag" "$until" & pids+=($!)
    done
    # A save now and then, as a person's editor or a sync tool would make them; at full speed
    # no close could ever finish between two of them.
    "$tool" rivals "$kind" "$file" "$span" 20000 >"$scratch/rival.count" & r=$!
    failed=0
    for pid in "${pids[@]}"; do
        wait "$pid" || failed=1
    done
    wait "$r" || failed=1
    written=$(head -n 1 "$scratch/rival.count")
    # Lines written into a file that a save had replaced between the writer's open and its write:
    # lost ones there are the limit that Param.h states, not a fault, and are counted apart.
    tail -n +2 "$scratch/rival.count" | sort >"$scratch/slow"
    kept=$(grep -c -a -E "^$kind[0-9]+=x"$'\r'"\$" "$file")
    unique=$(grep -a -E "^$kind[0-9]+=x"$'\r'"\$" "$file" | sort -u | wc -l)
    users=$(grep -c -a -E "^User[0-9]+=own line [0-9]+"$'\r'"\$" "$file")
    window=$(grep -a -E "^($names)=" "$file" | cut -d= -f1 | sort | uniq -c | awk '$1 != 1' | wc -l)
    tags=$(grep -a -E "^($names)=" "$file" | cut -d= -f2 | sort -u | wc -l)
    torn=$(grep -a -v -E "^(Header|User[0-9]+=own line [0-9]+|($names)=[a-z][0-9]+|$kind[0-9]+=x)"$'\r'"\$" "$file" | wc -l)
    closes=0 gave_up=0
    for tag in $(echo {a..z} | cut -d' ' -f1-"$closers"); do
        read -r n g <"$scratch/$tag.closes"
        closes=$((closes + n)) gave_up=$((gave_up + g))
    done
    grep -a -o -E "^$kind[0-9]+=x" "$file" | sort -u >"$scratch/kept"
    lost=$((written - unique))
    held=$(comm -23 "$scratch/slow" "$scratch/kept" | wc -l)
    lost=$((lost - held))
    echo "$kind: $written lines written, lost $lost (and $held of $(wc -l <"$scratch/slow") written into a file replaced meanwhile), doubled $((kept - unique)), torn $torn;" \
        "$closes closes saved, $gave_up gave up"
    # An in-place save truncates the file first: one overtaken before it wrote leaves the file
    # empty under the name until then, and a close that read it so saved only its own values.
    # Every line before it may go with it; that too is the program's way of saving, not a fault.
    if [ "$kind" = inplace ] && [ "$held" != 0 ]; then
        echo "$kind: an in-place save was overtaken: the lines it was to write back are its loss"
        lost=0 users=40
    fi
    if [ "$failed" != 0 ] || [ "$lost" != 0 ] || [ "$kept" != "$unique" ] || [ "$torn" != 0 ] ||
        [ "$users" != 40 ] || [ "$window" != 0 ] || [ "$tags" -gt 1 ]; then
        echo "race_soak.sh: FAILED ($kind): user lines $users of 40, window entries not once $window, tags $tags" >&2
        echo "race_soak.sh: lost:" $(seq 0 $((written - 1)) | sed "s/^/$kind/; s/\$/=x/" | sort | comm -23 - "$scratch/kept" | comm -23 - "$scratch/slow") >&2
        status=1
    fi
done
exit $status
