#!/bin/sh
# Plays two engine builds against each other with fastchess until the
# sequential probability ratio test reaches a verdict.
#
#   bench/sprt.sh NEW OLD [elo0 elo1]        (default bounds: 0 10)
#
# NEW and OLD are engine binaries (the same one twice to compare two settings).
# The test asks whether NEW is at least elo1 Elo stronger than OLD (H1) or at
# most elo0 (H0), with alpha = beta = 0.05. The bounds are plain Elo: the
# logistic model of fastchess (-sprt model=logistic), the unit of the Elo and
# error printed at the end; MODEL=normalized tests normalized Elo instead.
# Use 0 10 for a gain and -5 0 for a simplification that must not lose.
#
# Games: 10 s + 0.1 s a side, Hash 16, one thread, UCI. Openings come from
# ../shared/data/openings/ beside the repository, in random order, each played
# with both colours. The pairs are adjudicated as the test frameworks do (a
# resignation at 400 cp or more for 3 moves of both engines, a draw after
# move 40 at 10 cp or less for 8 moves); ADJUDICATE=0 plays every game out.
#
# Settings (environment):
#   FASTCHESS    the fastchess binary (else the one on PATH)
#   BOOK         opening book, .epd or .pgn (default UHO_4060_v2.epd, an
#                unbalanced book that makes more decisive pairs; 8moves_v3.pgn
#                is the balanced one beside it)
#   TC           time control in fastchess's form (default 10+0.1)
#   CONCURRENCY  games at a time (default: the cores less two)
#   ROUNDS       most pairs of games before stopping without a verdict (default 20000)
#   NEW_OPTS, OLD_OPTS
#                fastchess engine settings for one side, separated by ';':
#                option.NAME=VALUE sets a UCI option (the name may have spaces),
#                args=... passes command-line arguments. For example
#                NEW_OPTS="option.Search=modern" or NEW_OPTS="args=--search=modern".
#                Before the games each engine must answer `uci` with its
#                arguments and list every option named, or the script stops:
#                fastchess itself would only warn and play on without it.
#   NEW_NAME, OLD_NAME  the names in the PGN (default new, old)
#   RESULTS      where the games go (default results/sprt-DATE-TIME in the repository)
#   FASTCHESS_ARGS  more fastchess arguments, as words (for example -recover)
#
# fastchess is not packaged by Debian: its source is at
# github.com/Disservin/fastchess (make, then put the binary on PATH or in $FASTCHESS).
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(dirname "$HERE")
. "$HERE/match_common.sh"

usage() {
    echo "usage: bench/sprt.sh NEW OLD [elo0 elo1]" >&2
    exit 2
}
[ $# -eq 2 ] || [ $# -eq 4 ] || usage
NEW=$1
OLD=$2
ELO0=${3:-0}
ELO1=${4:-10}

find_fastchess bench/sprt.sh

# Engines by absolute path: fastchess runs in the results folder.
NEW_PATH=$(engine_path "$NEW") || NEW_PATH=
OLD_PATH=$(engine_path "$OLD") || OLD_PATH=
for e in "$NEW:$NEW_PATH" "$OLD:$OLD_PATH"; do
    if [ -z "${e#*:}" ]; then
        echo "sprt: no engine binary at ${e%%:*}" >&2
        exit 1
    fi
done
check_engine sprt "$NEW_PATH" "${NEW_OPTS:-}"
check_engine sprt "$OLD_PATH" "${OLD_OPTS:-}"

BOOK=${BOOK:-$REPO/../shared/data/openings/UHO_4060_v2.epd}
if [ ! -r "$BOOK" ]; then
    echo "sprt: no opening book at $BOOK (set BOOK=...)" >&2
    exit 1
fi
BOOK=$(cd "$(dirname "$BOOK")" && pwd)/$(basename "$BOOK")
case $BOOK in
*.pgn) BOOK_FORMAT=pgn ;;
*) BOOK_FORMAT=epd ;;
esac

CORES=$(nproc 2>/dev/null || echo 2)
CONCURRENCY=${CONCURRENCY:-$((CORES > 3 ? CORES - 2 : 1))}
TC=${TC:-10+0.1}
ROUNDS=${ROUNDS:-20000}
MODEL=${MODEL:-logistic}
RESULTS=${RESULTS:-$REPO/results/sprt-$(date +%Y%m%d-%H%M%S)}
mkdir -p "$RESULTS" || exit 1
RESULTS=$(cd "$RESULTS" && pwd)
LOG=$RESULTS/fastchess.out

# The arguments, built as positional parameters so that option names keep
# their spaces.
set -- -engine "cmd=$NEW_PATH" "name=${NEW_NAME:-new}"
old_ifs=$IFS
set -f
IFS=';'
for kv in ${NEW_OPTS:-}; do [ -n "$kv" ] && set -- "$@" "$kv"; done
set -- "$@" -engine "cmd=$OLD_PATH" "name=${OLD_NAME:-old}"
for kv in ${OLD_OPTS:-}; do [ -n "$kv" ] && set -- "$@" "$kv"; done
IFS=$old_ifs
set +f
set -- "$@" -each proto=uci "tc=$TC" option.Hash=16 option.Threads=1 \
    -openings "file=$BOOK" "format=$BOOK_FORMAT" order=random \
    -repeat -games 2 -rounds "$ROUNDS" -concurrency "$CONCURRENCY" \
    -sprt "elo0=$ELO0" "elo1=$ELO1" alpha=0.05 beta=0.05 "model=$MODEL" \
    -pgnout "file=$RESULTS/games.pgn" -log "file=$RESULTS/fastchess.log" level=warn \
    -ratinginterval 20
if [ "${ADJUDICATE:-1}" != 0 ]; then
    set -- "$@" -resign movecount=3 score=400 twosided=true -draw movenumber=40 movecount=8 score=10
fi
# shellcheck disable=SC2086 # FASTCHESS_ARGS is a list of words
set -- "$@" ${FASTCHESS_ARGS:-}

echo "sprt: ${NEW_NAME:-new} ($NEW_PATH${NEW_OPTS:+; $NEW_OPTS}) against ${OLD_NAME:-old} ($OLD_PATH${OLD_OPTS:+; $OLD_OPTS})"
echo "sprt: bounds [$ELO0, $ELO1] ($MODEL Elo), alpha = beta = 0.05, $TC, book $(basename "$BOOK"), $CONCURRENCY at a time"
echo "sprt: results in $RESULTS"
printf '%s\n' "$@" >"$RESULTS/arguments"

# Ctrl-C stops fastchess, which prints its results; the summary follows.
trap ':' INT
(cd "$RESULTS" && exec "$FASTCHESS" "$@") 2>&1 | tee -i "$LOG"
trap - INT

# The summary, from fastchess's last report.
awk '
    /^Elo: / { elo = $2 " +/- " $4; sub(/,$/, "", elo) }
    /^Games: / { line = $0; gsub(/,/, "", line); split(line, f, " ")
                 games = f[2]; w = f[4]; l = f[6]; d = f[8] }
    /^LLR: / { llr = $0; sub(/^LLR: /, "", llr) }
    /^SPRT .* completed/ { verdict = $0; sub(/.* - /, "", verdict) }
    END {
        if (games == "") exit 3
        if (verdict == "") verdict = "no verdict (stopped before the test ended)"
        print "== SPRT summary =="
        print "LLR:     " llr
        print "games:   " games "  W/D/L " w "/" d "/" l
        print "Elo:     " elo
        print "verdict: " verdict
    }' "$LOG"
status=$?
[ $status -eq 0 ] && echo "games in $RESULTS/games.pgn: $(grep -c '^\[Result ' "$RESULTS/games.pgn" 2>/dev/null)"
if [ $status -eq 3 ]; then
    # Stopped before fastchess's first report: the games so far, from the PGN.
    echo "== stopped before the first report: the games so far =="
    python3 "$HERE/gauntlet_report.py" "${NEW_NAME:-new}" "$RESULTS/games.pgn"
    exit 1
fi
exit $status
