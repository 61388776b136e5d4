#!/bin/sh
# Writes the 960 Chess960 start positions of the shared perft suite as an EPD
# opening book (Shredder-FEN castling), for fastchess -variant fischerandom:
#     bench/frc_book.sh [OUT]        (default /tmp/chess960.epd)
# The book stays out of the project: make it where the match runs.
set -e
here=$(dirname "$0")
suite="$here/../../shared/data/suites/chess960.perft"
out=${1:-/tmp/chess960.epd}
[ -f "$suite" ] || { echo "no $suite" >&2; exit 1; }
sed -n 's/^epd //p' "$suite" > "$out"
echo "$(wc -l < "$out") positions in $out"
