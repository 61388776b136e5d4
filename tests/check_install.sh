#!/bin/sh
# Installs a build tree's engine as `make install` does (cmake --install, with
# DESTDIR and a prefix) into a temporary folder; the installed binary starts
# and leaves on `quit` with exit status 0.
#
#   tests/check_install.sh BUILD_DIR
set -eu
build=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
DESTDIR="$dir/root" cmake --install "$build" --prefix /opt/torvik >"$dir/install.log" 2>&1 ||
    { cat "$dir/install.log"; exit 1; }
bin="$dir/root/opt/torvik/bin/torvik"
[ -x "$bin" ] || { echo "no binary at \$DESTDIR/opt/torvik/bin/torvik"; find "$dir/root"; exit 1; }
echo quit | "$bin" >"$dir/out" || { echo "the installed binary failed: $?"; cat "$dir/out"; exit 1; }
grep -q "^Torvik the Chess Engine" "$dir/out" || { echo "unexpected greeting:"; cat "$dir/out"; exit 1; }
echo "installed and started: \$DESTDIR/opt/torvik/bin/torvik"
