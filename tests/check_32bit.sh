#!/bin/sh
# Builds the engine for 32-bit x86 (g++ -m32, from Debian's g++-multilib) and
# checks that it answers a fixed session exactly as the optimized 64-bit build
# does: perft, the hash keys, a search's node counts and principal variations,
# the evaluation, SAN and the EPD runner. Clock readings are masked.
#
#   tests/check_32bit.sh        (also: make check32)
set -e
cd "$(dirname "$0")/.."
if ! echo 'int main(){}' | g++ -m32 -x c++ - -o /dev/null 2>/dev/null; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq g++-multilib
fi
# -Wno-psabi: the make-move's two-lane helpers are inline, so no call between
# units built with other flags passes a vector.
cmake -S . -B build/m32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-m32 -Wno-psabi" -DTORVIK_TESTS=OFF >/dev/null
cmake --build build/m32 --target torvik -j "$(nproc)" >/dev/null
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target torvik -j "$(nproc)" >/dev/null

session() {
    printf '%s\n' "perft 4" "testhashing" "hash" \
        "setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" \
        "bench 6" "eval" "moves" "hash" \
        "epd rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - D4 197281" |
        "$1" 2>&1 | sed -E 's/[0-9]+\.[0-9]+ (seconds|knps)/CLOCK/; s/^( +[0-9]+ +[-+ 0-9a-zM]+) +[0-9.]+ /\1 CLOCK /'
}
session build/m32/torvik >build/m32/session.txt
session build/release/torvik >build/release/session.txt
if cmp -s build/m32/session.txt build/release/session.txt; then
    echo "32-bit build: same answers as the 64-bit build ($(wc -l <build/m32/session.txt) lines)"
else
    diff build/m32/session.txt build/release/session.txt
    exit 1
fi
