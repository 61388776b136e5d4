#!/bin/sh
# The search threads under ThreadSanitizer: the engine built with
# -DTORVIK_TSAN=ON (build/tsan, or the binary given), then every UCI protocol
# case, the UCI lines checks and the xboard cases of the modern search, each
# with its modern searches on four threads (TORVIK_TEST_THREADS). Passes when
# every case passes and the sanitizer reports nothing.
#     tests/check_tsan.sh [BINARY]        (make tsan: the build and this)
set -eu
cd "$(dirname "$0")/.."
binary=${1:-}
if [ -z "$binary" ]; then
    cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVIK_TSAN=ON -DTORVIK_TESTS=OFF >/dev/null
    cmake --build build/tsan -j "${JOBS:-4}" --target torvik -- --no-print-directory
    binary=build/tsan/torvik
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export TORVIK_TEST_THREADS=4
export TSAN_OPTIONS="log_path=$logs/report halt_on_error=0 second_deadlock_stack=1"
status=0
python3 tests/run_transcripts.py "$binary" tests/transcripts/uci_*.script tests/transcripts/xboard_cores.script \
    tests/transcripts/xboard_modern_*.script || status=1
python3 tests/uci_lines.py "$binary" || status=1
reports=$(ls "$logs" | wc -l)
if [ "$reports" -ne 0 ]; then
    cat "$logs"/*
    echo "ThreadSanitizer: reports from $reports processes"
    exit 1
fi
echo "ThreadSanitizer: no reports"
exit $status
