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
# Not part of `make test`: it takes several minutes.
# Fairy-Max (Debian 5.0b) crashes at random under address-space randomisation, and on the
# "random" of xboard's default init string: it runs under setarch -R and without "random".
set -e
cd "$(dirname "$0")/.."
GAMES=${1:-20}
TC=${2:-0:10}
INC=${3:-0}
DISP=${MATCH_DISPLAY:-77}

for pkg in xboard xvfb fairymax; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing="$missing $pkg"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    $SUDO apt-get install -y -qq $missing
fi

make release >/dev/null
ENGINE=$(pwd)/build/release/torvik
OUT=build/match
rm -rf "$OUT" && mkdir -p "$OUT"

Xvfb :$DISP -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null' EXIT
sleep 1

DISPLAY=:$DISP /usr/games/xboard \
    -fcp "$ENGINE" -fd "$(pwd)/$OUT" \
    -scp "setarch -R /usr/games/fairymax" -sd "$(pwd)/$OUT" \
    -secondInitString "new\n" \
    -matchGames "$GAMES" -tc "$TC" -inc "$INC" -mps 0 \
    -testClaims true -testLegality true -autoflag -xponder \
    -saveGameFile "$(pwd)/$OUT/games.pgn" -debug -nameOfDebugFile "$(pwd)/$OUT/debug.txt" \
    -popupExitMessage false -noGUI >"$OUT/xboard.out" 2>&1 || true

python3 bench/match_report.py "$OUT" "$INC"
