#!/bin/sh
# Plays one engine against the chess engines that Debian packages, with
# fastchess, and prints a table of its score and Elo against each.
#
#   bench/gauntlet.sh ENGINE [ENGINE ARGUMENTS...]
#
# For example `bench/gauntlet.sh build/release/torvik --search=modern`.
# ENGINE speaks UCI. The peers (ids for PEERS):
#   phalanx    Phalanx XXV              xboard
#   sjeng      Sjeng 11.2               xboard
#   fairymax   Fairy-Max 5.0b           xboard (under setarch -R: it crashes at
#                                       random under address-space randomisation)
#   hoichess   HoiChess 0.22            xboard
#   glaurung   Glaurung 2.2             UCI (one thread; it takes seven unless told)
#   toga2      Toga II 3.0              UCI
#   sf2000 sf2200 sf2300 sf2400 sf2600
#              Stockfish 15.1 at that UCI_Elo (UCI_LimitStrength true)
# fastchess speaks only UCI: the xboard engines play through bench/xboard_uci.py.
# The peers play without their own opening books, with Hash 16 where they have it.
#
# Games: 10 s + 0.1 s a side, openings from ../shared/data/openings/ beside the
# repository in random order, each played with both colours. Against each peer
# 40 games first; when the score is outside 15-85% then, that is the result,
# else the games go on to GAMES.
#
# Settings (environment):
#   PEERS        the peers to play, separated by spaces (default: all, in the order above)
#   GAMES        games against each peer (default 100; even)
#   FIRST        games before the early stop (default 40; 0 plays GAMES always)
#   TC           time control in fastchess's form (default 10+0.1)
#   BOOK         opening book, .pgn or .epd (default 8moves_v3.pgn, a balanced book)
#   CONCURRENCY  games at a time (default: the cores less two)
#   ENGINE_NAME  the engine's name in the games (default: the binary's file name)
#   ENGINE_OPTS  fastchess settings for the engine separated by ';', for
#                example "option.Search=modern" (see bench/sprt.sh; each
#                option named must be one the engine lists)
#   RESULTS      where the games go (default results/gauntlet-DATE-TIME in the
#                repository: one PGN per peer, fastchess's output beside it)
#   FASTCHESS    the fastchess binary (else the one on PATH); it is not packaged
#                by Debian: its source is at github.com/Disservin/fastchess
# The peers' Debian packages come with scripts/bootstrap (make release runs it).
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(dirname "$HERE")
. "$HERE/match_common.sh"

if [ $# -lt 1 ]; then
    echo "usage: bench/gauntlet.sh ENGINE [ENGINE ARGUMENTS...]" >&2
    exit 2
fi
ENGINE=$(engine_path "$1") || ENGINE=
if [ -z "$ENGINE" ]; then
    echo "gauntlet: no engine binary at $1" >&2
    exit 1
fi
shift
ENGINE_ARGS="$*"
find_fastchess bench/gauntlet.sh
check_engine gauntlet "$ENGINE" "${ENGINE_OPTS:-}" "$ENGINE_ARGS"

PEERS=${PEERS:-phalanx sjeng fairymax hoichess glaurung toga2 sf2000 sf2200 sf2300 sf2400 sf2600}
GAMES=${GAMES:-100}
FIRST=${FIRST:-40}
TC=${TC:-10+0.1}
CORES=$(nproc 2>/dev/null || echo 2)
CONCURRENCY=${CONCURRENCY:-$((CORES > 3 ? CORES - 2 : 1))}
ENGINE_NAME=${ENGINE_NAME:-$(basename "$ENGINE")}
BOOK=${BOOK:-$REPO/../shared/data/openings/8moves_v3.pgn}
if [ ! -r "$BOOK" ]; then
    echo "gauntlet: no opening book at $BOOK (set BOOK=...)" >&2
    exit 1
fi
BOOK=$(cd "$(dirname "$BOOK")" && pwd)/$(basename "$BOOK")
case $BOOK in
*.pgn) BOOK_FORMAT=pgn ;;
*) BOOK_FORMAT=epd ;;
esac
RESULTS=${RESULTS:-$REPO/results/gauntlet-$(date +%Y%m%d-%H%M%S)}
mkdir -p "$RESULTS" || exit 1
RESULTS=$(cd "$RESULTS" && pwd)
XBOARD_UCI=$HERE/xboard_uci.py

# The peer's program, for the check that it is installed.
peer_binary() {
    case $1 in
    phalanx | sjeng | fairymax | hoichess | glaurung | toga2) echo "/usr/games/$1" ;;
    sf[0-9]*) echo /usr/games/stockfish ;;
    esac
}

# One match: ENGINE against the peer $1, $2 pairs of games, into $RESULTS/$1.pgn.
play() {
    peer=$1
    rounds=$2
    set -- -engine "cmd=$ENGINE" "name=$ENGINE_NAME"
    [ -n "$ENGINE_ARGS" ] && set -- "$@" "args=$ENGINE_ARGS"
    old_ifs=$IFS
    set -f
    IFS=';'
    for kv in ${ENGINE_OPTS:-}; do [ -n "$kv" ] && set -- "$@" "$kv"; done
    IFS=$old_ifs
    set +f
    set -- "$@" option.Hash=16 -engine
    xboard_peer() { # <name> <command...>
        name=$1
        shift
        set -- "cmd=$XBOARD_UCI" "name=$name" "args=--name \"$name\" --log $RESULTS/$peer.xboard.log -- $*"
        printf '%s\n' "$@"
    }
    case $peer in
    phalanx) peer_args=$(xboard_peer "Phalanx XXV" /usr/games/phalanx) ;;
    sjeng) peer_args=$(xboard_peer "Sjeng 11.2" /usr/games/sjeng) ;;
    fairymax) peer_args=$(xboard_peer "Fairy-Max 5.0b" setarch -R /usr/games/fairymax) ;;
    hoichess) peer_args=$(xboard_peer "HoiChess 0.22" /usr/games/hoichess) ;;
    glaurung) peer_args=$(printf '%s\n' cmd=/usr/games/glaurung "name=Glaurung 2.2" option.Threads=1 \
        option.OwnBook=false option.Hash=16) ;;
    toga2) peer_args=$(printf '%s\n' cmd=/usr/games/toga2 "name=Toga II 3.0" option.OwnBook=false option.Hash=16) ;;
    sf*) peer_args=$(printf '%s\n' cmd=/usr/games/stockfish "name=Stockfish 15.1 Elo ${peer#sf}" \
        option.UCI_LimitStrength=true "option.UCI_Elo=${peer#sf}" option.Hash=16 option.Threads=1) ;;
    esac
    old_ifs=$IFS
    IFS='
'
    set -f
    for kv in $peer_args; do set -- "$@" "$kv"; done
    set +f
    IFS=$old_ifs
    set -- "$@" -each proto=uci "tc=$TC" \
        -openings "file=$BOOK" "format=$BOOK_FORMAT" order=random \
        -repeat -games 2 -rounds "$rounds" -concurrency "$CONCURRENCY" -recover \
        -pgnout "file=$RESULTS/$peer.pgn" append=true -ratinginterval 0
    (cd "$RESULTS" && exec "$FASTCHESS" "$@") >>"$RESULTS/$peer.out" 2>&1
}

echo "gauntlet: $ENGINE_NAME ($ENGINE${ENGINE_ARGS:+ $ENGINE_ARGS}${ENGINE_OPTS:+; $ENGINE_OPTS}), $TC, book $(basename "$BOOK"), $CONCURRENCY at a time"
echo "gauntlet: results in $RESULTS"
pgns=
for peer in $PEERS; do
    binary=$(peer_binary "$peer")
    if [ -z "$binary" ]; then
        echo "gauntlet: unknown peer $peer" >&2
        exit 2
    fi
    if [ "$peer" = fairymax ] && [ "$BOOK_FORMAT" = epd ]; then
        echo "gauntlet: fairymax skipped: it cannot be given a position from FEN (no setboard); use a PGN book" >&2
        continue
    fi
    if [ ! -x "$binary" ]; then
        echo "gauntlet: $peer skipped: $binary is not installed (scripts/bootstrap installs it)" >&2
        continue
    fi
    if [ "$FIRST" -gt 0 ] && [ "$FIRST" -lt "$GAMES" ]; then
        play "$peer" $((FIRST / 2))
        score=$(python3 "$HERE/gauntlet_report.py" --score "$ENGINE_NAME" "$RESULTS/$peer.pgn")
        if awk -v s="$score" 'BEGIN { exit !(s >= 15 && s <= 85) }'; then
            play "$peer" $(((GAMES - FIRST) / 2))
        else
            echo "gauntlet: $peer: $score% after $FIRST games, far from even: stopped there"
        fi
    else
        play "$peer" $((GAMES / 2))
    fi
    echo "gauntlet: $peer done"
    pgns="$pgns $RESULTS/$peer.pgn"
done
[ -n "$pgns" ] || exit 1
# shellcheck disable=SC2086 # the results folder's paths have no spaces
python3 "$HERE/gauntlet_report.py" "$ENGINE_NAME" $pgns | tee "$RESULTS/table.txt"
