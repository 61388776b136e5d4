#!/bin/sh
# Takes moves back in the real xboard program, driven by xdotool under a virtual
# X display, against Torvik playing black:
#   1. e4 and the engine's reply; Retract Move (xboard sends "remove");
#   1. d4 instead and the engine's reply; Edit Game and two steps Backward
#      (xboard sends "force" and "undo" twice); 1. c4 instead; Machine Black
#      (the engine replies); then 2. Nc3 and 3. g3 with the engine's replies.
# xboard checks every move of the engine against its own board (-testLegality),
# so an engine that lost track of the position would be caught at its next move.
#
#   bench/xboard_takeback.sh            ([ENGINE=path] for another build)
#
# Needs the Debian packages xboard, xvfb and xdotool (installed on demand).
# xboard's log goes to build/takeback/debug.txt, the game to build/takeback/game.pgn.
# Ends with status 0 when every step was seen in the log and no move was refused.
set -e
cd "$(dirname "$0")/.."

for pkg in xboard xvfb xdotool; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing="$missing $pkg"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    $SUDO apt-get install -y -qq $missing
fi

# ENGINE=path runs another build of the engine instead.
if [ -z "$ENGINE" ]; then
    make release >/dev/null
    ENGINE=$(pwd)/build/release/torvik
fi
OUT=$(pwd)/build/takeback
LOG=$OUT/debug.txt
rm -rf "$OUT" && mkdir -p "$OUT"

export DISPLAY=:79
Xvfb $DISPLAY -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB=$!
XBOARD=
trap 'kill $XBOARD $XVFB 2>/dev/null' EXIT
sleep 1

# 40 moves in a minute: about a second and a half a move for the engine.
/usr/games/xboard -fcp "$ENGINE" -fd "$OUT" -tc 1 -mps 40 -testLegality true \
    -saveGameFile "$OUT/game.pgn" -debug -nameOfDebugFile "$LOG" \
    -popupExitMessage false >"$OUT/xboard.out" 2>&1 &
XBOARD=$!

fail() {
    echo "FAILED: $*"
    exit 1
}

# Waits until the log holds at least $2 lines matching $1.
wait_log() {
    i=0
    while n=$(grep -ac -- "$1" "$LOG" 2>/dev/null) || true; [ "${n:-0}" -lt "$2" ]; do
        i=$((i + 1))
        [ $i -le 300 ] || fail "no $2 x '$1' in the log"
        sleep 0.1
    done
}

# The board window: xboard's window with a title other than "xboard".
board_window() {
    for w in $(xdotool search --class xboard); do
        [ "$(xdotool getwindowname "$w")" = xboard ] || { echo "$w"; return; }
    done
}

# Keys to the board window; a letter there opens xboard's move type-in box.
keys() {
    w=$(board_window)
    [ -n "$w" ] || fail "no board window"
    xdotool windowfocus --sync "$w"
    "$@"
}
user_move() {
    keys xdotool type --delay 80 "$1"
    xdotool key Return
}

wait_log '>first : ping 1' 1
sleep 1

user_move e4
wait_log '<first : move ' 1

keys xdotool key ctrl+x # Retract Move
wait_log '>first : remove' 1
user_move d4
wait_log '<first : move ' 2

keys xdotool key ctrl+e # Edit Game
wait_log '>first : force' 1
keys xdotool key alt+Left
wait_log '>first : undo' 1
keys xdotool key alt+Left
wait_log '>first : undo' 2
user_move c4
wait_log '>first : c2c4' 1
keys xdotool key ctrl+b # Machine Black
wait_log '<first : move ' 3

user_move Nc3
wait_log '<first : move ' 4
user_move g3
wait_log '<first : move ' 5

keys xdotool key ctrl+q
i=0
while kill -0 $XBOARD 2>/dev/null; do
    i=$((i + 1))
    [ $i -le 100 ] || break
    sleep 0.1
done

echo "Sent to the engine and its moves, from xboard's log:"
grep -a '>first : \(usermove\|[a-h][1-8][a-h][1-8]\|remove\|undo\|force\|go\)\|<first : move' "$LOG" |
    sed 's/^[0-9]* //'
if grep -aiE 'illegal move|Error' "$LOG" | grep -v '^[0-9]* >first' >/dev/null; then
    grep -aiE 'illegal move|Error' "$LOG"
    fail "a move was refused"
fi
echo "The game as xboard saved it:"
grep -v '^\[' "$OUT/game.pgn" 2>/dev/null | grep . || echo "(none saved)"
echo "OK: Retract Move and Edit Game both went on legally (log: $LOG)"
