#!/bin/sh
# Plays Torvik against Fairy-Max through the real xboard program under a virtual
# X display, with xboard checking every move and every result claim.
#
#   bench/xboard_match.sh [games] [base-time] [increment]   (defaults: 20 games, 0:10 each side, no increment)
#
# Needs the Debian packages xboard, xvfb and fairymax (installed on demand).
# The games go to build/match/games.pgn, xboard's log to build/match/debug.txt.
# Prints the score, the illegal moves, time losses and crashes, and Torvik's
# time per move and clock at the end of each game (bench/match_report.py).
# The X display is :77, or :$MATCH_DISPLAY.
# MATCH_PROTOCOL=uci plays Torvik in UCI mode through polyglot instead (see
# bench/uci_match.sh). MATCH_SEARCH=modern plays the modern search (the
# engine command gets --search=modern).
# MATCH_VARIANT=fischerandom plays Chess960 (xboard picks each start position), the
# classic search against the modern one, since Fairy-Max does not play the variant.
# Not part of `make test`: it takes several minutes.
# Fairy-Max (Debian 5.0b) crashes at random under address-space randomisation, and on the
# "random" of xboard's default init string: it runs under setarch -R and without "random".
set -e
cd "$(dirname "$0")/.."
PROTOCOL=${MATCH_PROTOCOL:-xboard}
GAMES=${1:-20}
TC=${2:-0:10}
INC=${3:-0}
DISP=${MATCH_DISPLAY:-77}

packages="xboard xvfb fairymax"
[ "$PROTOCOL" = uci ] && packages="$packages polyglot"
for pkg in $packages; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing="$missing $pkg"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    $SUDO apt-get install -y -qq $missing
fi

make release >/dev/null
ENGINE=$(pwd)/build/release/torvik
[ -n "${MATCH_SEARCH:-}" ] && ENGINE="$ENGINE --search=$MATCH_SEARCH"
if [ "$PROTOCOL" = uci ]; then
    OUT=$(pwd)/build/uci-match
    FIRST="/usr/games/polyglot -noini -ec $ENGINE -ed $OUT -log true -lf $OUT/polyglot.log"
else
    OUT=$(pwd)/build/match
    FIRST=$ENGINE
fi
rm -rf "$OUT" && mkdir -p "$OUT"
SECOND="setarch -R /usr/games/fairymax"
VARIANT=""
if [ "${MATCH_VARIANT:-normal}" = fischerandom ]; then
    VARIANT="-variant fischerandom"
    SECOND="$(pwd)/build/release/torvik --search=modern"
fi

Xvfb :$DISP -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null' EXIT
sleep 1

DISPLAY=:$DISP /usr/games/xboard $VARIANT \
    -fcp "$FIRST" -fd "$OUT" \
    -scp "$SECOND" -sd "$OUT" \
    -secondInitString "new\n" \
    -matchGames "$GAMES" -tc "$TC" -inc "$INC" -mps 0 \
    -testClaims true -testLegality true -autoflag -xponder \
    -saveGameFile "$OUT/games.pgn" -debug -nameOfDebugFile "$OUT/debug.txt" \
    -popupExitMessage false -noGUI >"$OUT/xboard.out" 2>&1 || true

python3 bench/match_report.py "$OUT" "$INC"
if [ "$PROTOCOL" = uci ]; then
    # What reached Torvik from polyglot: an engine that stops answering or exits shows here.
    echo "polyglot: $(grep -c 'Adapter->Engine: go' "$OUT/polyglot.log") searches started," \
        "$(grep -c 'Engine->Adapter: bestmove' "$OUT/polyglot.log") best moves;" \
        "engine exits: $(grep -o 'Child exited with status [0-9]*\|child terminated with signal [0-9]*' "$OUT/polyglot.log" | sort | uniq -c | tr -s ' ' | tr '\n' ';')"
fi
