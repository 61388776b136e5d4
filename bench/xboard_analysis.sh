#!/bin/sh
# Analysis and pause in the real xboard program, driven by xdotool under a
# virtual X display:
#   1. Analysis Mode: xboard sends "analyze" and asks for the search's state
#      with "." every two seconds; then 1. e4 e5 are typed, a step Backward
#      ("undo") and Forward again ("usermove e7e5"): after each, the thinking
#      starts over on the new position (the FEN line the engine writes).
#   2. Analyze File on a short game: xboard plays it through, a move every two
#      seconds, and saves it annotated with the engine's scores and lines; then
#      Analyze Game (Ctrl-G) on the same game loaded and playing through.
#   3. A game with the engine playing black: Pause while it thinks on its move
#      ("pause"), four seconds, Pause again ("resume"); the move comes after.
#
#   bench/xboard_analysis.sh            ([ENGINE=path] for another build,
#                                        [SHOTS=dir] for screenshots, which
#                                        need ImageMagick's import)
#
# Needs the Debian packages xboard, xvfb and xdotool (installed on demand).
# xboard's logs go to build/analysis/*.debug, the annotated game to
# build/analysis/annotated.pgn. Ends with status 0 when every step was seen.
set -e
cd "$(dirname "$0")/.."

for pkg in xboard xvfb xdotool; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing="$missing $pkg"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    $SUDO apt-get install -y -qq $missing
fi

if [ -z "$ENGINE" ]; then
    make release >/dev/null
    ENGINE=$(pwd)/build/release/torvik
fi
OUT=$(pwd)/build/analysis
rm -rf "$OUT" && mkdir -p "$OUT"

export DISPLAY=:78
Xvfb $DISPLAY -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB=$!
XBOARD=
trap 'kill $XBOARD $XVFB 2>/dev/null' EXIT
sleep 1

fail() {
    echo "FAILED: $*"
    exit 1
}

# Starts xboard with the engine, its log in $LOG, and the options given.
start_xboard() {
    LOG=$OUT/$1.debug
    shift
    /usr/games/xboard -fcp "$ENGINE" -fd "$OUT" -debug -nameOfDebugFile "$LOG" \
        -popupExitMessage false -saveSettingsOnExit false "$@" >>"$OUT/xboard.out" 2>&1 &
    XBOARD=$!
}

# Waits until the log holds at least $2 lines matching $1.
wait_log() {
    i=0
    while n=$(grep -ac -- "$1" "$LOG" 2>/dev/null) || true; [ "${n:-0}" -lt "$2" ]; do
        i=$((i + 1))
        [ $i -le 300 ] || fail "no $2 x '$1' in $LOG"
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

# No window manager places the windows: the engine output goes beside the board.
place_engine_output() {
    for w in $(xdotool search --name "Engine output"); do
        xdotool windowmove "$w" 440 0
        xdotool windowsize "$w" 820 490
    done
}

shot() {
    [ -n "$SHOTS" ] && mkdir -p "$SHOTS" && import -window root "$SHOTS/$1.png" || true
}

quit_xboard() {
    keys xdotool key ctrl+q
    i=0
    while kill -0 $XBOARD 2>/dev/null; do
        i=$((i + 1))
        [ $i -le 100 ] || { kill $XBOARD; break; }
        sleep 0.1
    done
}

# 1. Analysis Mode.
start_xboard analysis_mode -mode Analysis
wait_log '>first : analyze' 1
wait_log '<first :   6 ' 1
place_engine_output
wait_log '<first : stat01: ' 1
user_move e4
wait_log '>first : e2e4' 1
wait_log '<first : rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1' 1
sleep 2
user_move e5
wait_log '>first : e7e5' 1
wait_log '<first : rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2' 1
sleep 2
keys xdotool key alt+Left # Backward
wait_log '>first : undo' 1
wait_log '<first : rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1' 2
sleep 2
keys xdotool key alt+Right # Forward
wait_log '>first : e7e5' 2
wait_log '<first : rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2' 2
sleep 4
shot analysis_mode
quit_xboard
echo "Analysis Mode, from xboard's log (the engine's FEN lines start each search):"
grep -a '>first : \(analyze\|usermove\|undo\|exit\)\|<first : [^ ]*/[^ ]* [wb] \|<first : stat01' "$LOG" |
    sed 's/^[0-9]* //' | grep -v stat01 || true
grep -a '<first : stat01' "$LOG" | tail -1 | sed 's/^[0-9]* //'

# 2. Analyze File.
cat >"$OUT/short.pgn" <<'PGN'
[Event "Short"]
[Site "?"]
[Date "????.??.??"]
[Round "1"]
[White "A"]
[Black "B"]
[Result "1-0"]

1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0
PGN
start_xboard analyze_file -lgf "$OUT/short.pgn" -mode AnalyzeFile -td 2 -saveGameFile "$OUT/annotated.pgn"
wait_log '>first : analyze' 1
place_engine_output
wait_log '>first : h5f7' 1
wait_log '<first : r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4' 1
sleep 3
shot analyze_file
quit_xboard
echo "Analyze File, the game as xboard saved it:"
grep -v '^\[' "$OUT/annotated.pgn" 2>/dev/null | grep . || fail "no annotated game saved"
[ "$(grep -c '{' "$OUT/annotated.pgn")" -ge 6 ] || fail "the moves after the first are not all annotated"

# 2b. Analyze Game (Ctrl-G) on the same game, loaded and playing through.
start_xboard analyze_game -lgf "$OUT/short.pgn" -td 2
wait_log '>first : ping 1' 1
sleep 1
keys xdotool key ctrl+g
wait_log '>first : analyze' 1
wait_log '>first : h5f7' 1
wait_log '<first : r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4' 1
sleep 1
quit_xboard
echo "Analyze Game, from xboard's log (the engine's FEN lines start each search):"
grep -a '>first : \(analyze\|usermove\|exit\)\|<first : [^ ]*/[^ ]* [wb] ' "$LOG" | sed 's/^[0-9]* //'

# 3. Pause in a game: 10 moves a minute, six seconds a move on the engine's clock.
start_xboard pause -tc 1 -mps 10 -testLegality true
wait_log '>first : ping 1' 1
sleep 1
user_move e4
wait_log '<first :   1 ' 1
keys xdotool key Pause
wait_log '>first : pause' 1
sleep 4
grep -aq '<first : move ' "$LOG" && fail "a move while paused"
keys xdotool key Pause
wait_log '>first : resume' 1
wait_log '<first : move ' 1
quit_xboard
echo "Pause, from xboard's log:"
grep -a '>first : \(e2e4\|pause\|resume\)\|<first : move' "$LOG"
if grep -aiE 'illegal move|Error' "$OUT"/*.debug | grep -v '>first' >/dev/null; then
    grep -aiE 'illegal move|Error' "$OUT"/*.debug
    fail "an error from the engine"
fi
echo "OK: Analysis Mode, Analyze File, Analyze Game and Pause (logs in $OUT)"
