#!/bin/sh
# Plays Torvik against Fairy-Max through the real xboard program under a virtual
# X display, with xboard checking every move and every result claim.
#
#   bench/xboard_match.sh [games] [base-time]     (defaults: 20 games, 0:10 each side)
#
# Needs the Debian packages xboard, xvfb and fairymax (installed on demand).
# The games go to build/match/games.pgn, xboard's log to build/match/debug.txt.
# Not part of `make test`: it takes several minutes.
# Fairy-Max (Debian 5.0b) crashes at random under address-space randomisation, and on the
# "random" of xboard's default init string: it runs under setarch -R and without "random".
set -e
cd "$(dirname "$0")/.."
GAMES=${1:-20}
TC=${2:-0:10}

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

Xvfb :77 -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null' EXIT
sleep 1

DISPLAY=:77 /usr/games/xboard \
    -fcp "$ENGINE" -fd "$(pwd)/$OUT" \
    -scp "setarch -R /usr/games/fairymax" -sd "$(pwd)/$OUT" \
    -secondInitString "new\n" \
    -matchGames "$GAMES" -tc "$TC" -inc 0 -mps 0 \
    -testClaims true -testLegality true -autoflag -xponder \
    -saveGameFile "$(pwd)/$OUT/games.pgn" -debug -nameOfDebugFile "$(pwd)/$OUT/debug.txt" \
    -popupExitMessage false -noGUI >"$OUT/xboard.out" 2>&1 || true

echo "Games: $(grep -c '^\[Result' "$OUT/games.pgn" 2>/dev/null || echo 0)"
grep '^\[White \|^\[Black \|^\[Result ' "$OUT/games.pgn" | paste - - - | \
    awk -F'"' '{w=$2; b=$4; r=$6;
        if (r=="1-0") s[w]+=1; else if (r=="0-1") s[b]+=1; else if (r=="1/2-1/2") {s[w]+=0.5; s[b]+=0.5}
        n[r]++} END {for (p in s) printf "%s: %.1f\n", p, s[p]; for (r in n) printf "result %s: %d\n", r, n[r]}'
echo "Termination reasons:"
tr '\n' ' ' < "$OUT/games.pgn" | grep -o '{[^}]*} *\(1-0\|0-1\|1/2-1/2\|\*\)' | sed 's/ *\(1-0\|0-1\|1\/2-1\/2\|\*\)$//' | \
    sort | uniq -c | sort -rn
echo "Illegal moves or false claims in xboard's log: $(grep -ciE 'illegal move|false (draw|win|mate) claim|forfeit' "$OUT/debug.txt")"
