#!/bin/sh
# Plays Torvik in UCI mode against Fairy-Max through the real xboard program,
# with polyglot between xboard and Torvik (polyglot sends `uci`, which puts
# Torvik in UCI mode), under a virtual X display; xboard checks every move and
# every result claim.
#
#   bench/uci_match.sh [games] [base-time] [increment]   (defaults: 20 games, 0:10 each side, 0.1 s)
#
# The games go to build/uci-match/games.pgn, xboard's log to build/uci-match/debug.txt,
# polyglot's (the UCI traffic) to build/uci-match/polyglot.log. The X display is
# :78, or :$MATCH_DISPLAY. The rest is bench/xboard_match.sh's.
# polyglot 2.0.4 passes only a whole number of seconds of increment on to the
# engine (winc): below one second Torvik plays as if there were none.
# Not part of `make test`: it takes several minutes.
cd "$(dirname "$0")/.."
MATCH_PROTOCOL=uci MATCH_DISPLAY=${MATCH_DISPLAY:-78} exec bench/xboard_match.sh "${1:-20}" "${2:-0:10}" "${3:-0.1}"
