#!/usr/bin/env bash
# Lists the tests that CTest skipped, each with the reason it gave, from CTest's JUnit file:
#   scripts/skipped.sh BUILD/ctest.xml
# A GoogleTest case gives its reason on the line after "...: Skipped"; a script test prints
# "SKIPPED: reason" and exits with 77.
set -euo pipefail
[ -f "${1:-}" ] || exit 0
awk '
    /<testcase / { name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
                   skipped = 0; reason = ""; after = 0 }
    /<skipped / { skipped = 1 }
    after && reason == "" && NF { reason = $0 }
    { after = 0 }
    /: Skipped$/ { after = 1 }
    /SKIPPED: / && reason == "" { reason = $0; sub(/.*SKIPPED: /, "", reason) }
    /<\/testcase>/ && skipped {
        gsub(/&lt;/, "<", reason); gsub(/&gt;/, ">", reason); gsub(/&quot;/, "\"", reason)
        gsub(/&apos;/, "\047", reason); gsub(/&amp;/, "\\&", reason)
        lines[++n] = "  " name ": " (reason == "" ? "(no reason given)" : reason)
    }
    END {
        if (n == 0) exit
        print "Skipped tests, and why:"
        for (i = 1; i <= n; i++) print lines[i]
    }
' "$1"
