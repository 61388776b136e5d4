#!/bin/sh
# Best-move suite: every record of bench/tactics.epd goes to one engine process
# as an EPD command, so each position is searched for one second. Prints the
# records whose move was not found and the number solved.
#
#   bench/run_tactics.sh [engine binary] [suite]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
ENGINE=${1:-$HERE/../build/release/torvik}
SUITE=${2:-$HERE/tactics.epd}

if [ ! -x "$ENGINE" ]; then
    echo "run_tactics: no engine at $ENGINE (make bench builds it)" >&2
    exit 1
fi
total=$(grep -c . "$SUITE")
grep . "$SUITE" | sed 's/^/EPD /' | "$ENGINE" | awk -v total="$total" '
    /^PASS: / { solved++ }
    /^FAIL: / { print }
    END { printf "tactics: %d of %d solved at 1 s a position\n", solved, total }'
