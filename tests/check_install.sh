#!/bin/sh
# `make install` as a user runs it, into a temporary DESTDIR under a prefix:
# it builds the release engine alone in a tree of its own (no tests, no bench
# tools), installs no packages (sudo and apt-get on PATH are stubs that fail
# and leave a mark), and installs exactly one file, PREFIX/bin/torvik, which
# starts and leaves on `quit` with exit status 0. Then, with CMake, the
# compiler and the Boost headers missing in turn, it names what is missing,
# stops with a non-zero status, and installs nothing.
#
#   tests/check_install.sh SOURCE_DIR [COMPILER]
set -eu
src=$1
cxx=${2:-c++}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/stubs"
for tool in sudo apt-get apt dnf yum brew; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/installer-called"\nexit 1\n' "$tool" "$dir" >"$dir/stubs/$tool"
    chmod +x "$dir/stubs/$tool"
done
run_install() { # run_install DESTDIR [make arguments...]
    dest=$1; shift
    PATH="$dir/stubs:$PATH" make -C "$src" --no-print-directory install DESTDIR="$dest" PREFIX=/opt/torvik \
        INSTALL_BUILD="$dir/build" JOBS=2 CXX="$cxx" "$@"
}

# Not even a machine with nothing missing runs the test set-up.
! make -C "$src" -n install DESTDIR="$dir/root" INSTALL_BUILD="$dir/build" | grep -n "bootstrap" ||
    { echo "make install runs the test set-up"; exit 1; }
run_install "$dir/root" >"$dir/install.log" 2>&1 || { echo "make install failed:"; cat "$dir/install.log"; exit 1; }
[ ! -e "$dir/installer-called" ] || { echo "make install ran a package installer:"; cat "$dir/installer-called"; exit 1; }
files=$(cd "$dir/root" && find . ! -type d)
[ "$files" = "./opt/torvik/bin/torvik" ] || { echo "make install installed, besides the engine or instead:"; echo "$files"; exit 1; }
built=$(find "$dir/build" -type f -name 'torvik*' -perm -u+x | sed "s|$dir/build/||")
[ "$built" = "torvik" ] || { echo "make install built more than the engine:"; echo "$built"; exit 1; }
bin="$dir/root/opt/torvik/bin/torvik"
echo quit | "$bin" >"$dir/out" || { echo "the installed binary failed: $?"; cat "$dir/out"; exit 1; }
grep -q "^Torvik the Chess Engine" "$dir/out" || { echo "unexpected greeting:"; cat "$dir/out"; exit 1; }

# A compiler that finds everything but Boost.
printf '#!/bin/sh\nfor a; do case "$a" in *.cpp) grep -q boost "$a" && { echo "fatal error: boost/version.hpp: No such file or directory" >&2; exit 1; };; esac; done\nexec %s "$@"\n' \
    "$cxx" >"$dir/stubs/no-boost-c++"
chmod +x "$dir/stubs/no-boost-c++"
for case in "CMAKE=no-such-cmake|CMake (no-such-cmake not found)" \
            "CXX=no-such-c++|a C++ compiler (no-such-c++ not found" \
            "CXX=$dir/stubs/no-boost-c++|the Boost headers"; do
    setting=${case%%|*}
    named=${case#*|}
    rm -rf "$dir/build"
    if run_install "$dir/missing" "$setting" >"$dir/missing.log" 2>&1; then
        echo "make install with $setting succeeded"; cat "$dir/missing.log"; exit 1
    fi
    grep -qF -- "$named" "$dir/missing.log" || { echo "make install with $setting does not name $named:"; cat "$dir/missing.log"; exit 1; }
    [ ! -e "$dir/missing" ] && [ ! -e "$dir/build" ] || { echo "make install with $setting built or installed something"; exit 1; }
done
echo "installed alone and started: \$DESTDIR/opt/torvik/bin/torvik; missing tools named"
