#!/bin/sh
# Builds the engine as testing frameworks do (make EXE=path) into a temporary
# path, then runs `<binary> bench` twice: the same node count both times, a
# speed figure, exit status 0.
set -eu
cd "$(dirname "$0")/.."
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
make -s EXE="$dir/torvik" >"$dir/build.log" 2>&1 || { cat "$dir/build.log"; exit 1; }
[ -x "$dir/torvik" ] || { echo "make EXE= left no binary"; exit 1; }
"$dir/torvik" bench >"$dir/one" || { echo "bench failed: $?"; exit 1; }
"$dir/torvik" bench >"$dir/two" || { echo "bench failed: $?"; exit 1; }
for f in one two; do
    grep -Eq '^[0-9]+ nodes [0-9]+ nps$' "$dir/$f" || { echo "bench's last line: $(tail -n 1 "$dir/$f")"; exit 1; }
done
a=$(tail -n 1 "$dir/one" | cut -d' ' -f1)
b=$(tail -n 1 "$dir/two" | cut -d' ' -f1)
[ "$a" = "$b" ] || { echo "node counts differ: $a and $b"; exit 1; }
echo "bench: $a nodes, twice"
