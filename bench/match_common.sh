# What bench/sprt.sh and bench/gauntlet.sh share; sourced, not run.

# Sets FASTCHESS to the fastchess binary ($FASTCHESS, else the one on PATH), or
# says how to get it and exits with status 1. $1: the script's name.
find_fastchess() {
    FASTCHESS=${FASTCHESS:-$(command -v fastchess 2>/dev/null)}
    if [ -n "$FASTCHESS" ] && [ -x "$FASTCHESS" ]; then
        return 0
    fi
    cat >&2 <<EOF
$1: fastchess not found (set FASTCHESS=/path/to/fastchess or put it on PATH).
It is not packaged by Debian; build it from its source:
    git clone https://github.com/Disservin/fastchess && make -C fastchess -j4
then FASTCHESS=\$PWD/fastchess/fastchess $1 ...
EOF
    exit 1
}

# The absolute path of an engine given by path or by name on PATH; nothing
# (and status 1) when there is no such program.
engine_path() {
    case $1 in
    */*) [ -f "$1" ] && [ -x "$1" ] && echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" ;;
    *) command -v "$1" ;;
    esac
}

# Checks before a match that the engine starts in UCI with the arguments and
# has every option that the fastchess settings name: fastchess only warns
# about a missing option and plays on without it, so a test of a setting the
# engine lacks would measure nothing. Exits with status 1 on a fault.
#   check_engine <script> <path> <settings separated by ;> [arguments]
check_engine() {
    script=$1
    path=$2
    settings=$3
    args=${4:-}
    old_ifs=$IFS
    set -f
    IFS=';'
    for kv in $settings; do
        case $kv in args=*) args="${args:+$args }${kv#args=}" ;; esac
    done
    IFS=$old_ifs
    # shellcheck disable=SC2086 # the arguments are words
    reply=$(printf 'uci\nisready\nquit\n' | "$path" $args 2>&1)
    status=$?
    set +f
    if [ $status -ne 0 ] || ! printf '%s\n' "$reply" | grep -q '^uciok'; then
        echo "$script: $path${args:+ $args} does not answer uci (status $status):" >&2
        printf '%s\n' "$reply" | tail -n 5 >&2
        exit 1
    fi
    set -f
    IFS=';'
    for kv in $settings; do
        case $kv in
        option.*=*)
            name=${kv#option.}
            name=${name%%=*}
            if ! printf '%s\n' "$reply" | grep -qF "option name $name type "; then
                IFS=$old_ifs
                echo "$script: $path${args:+ $args} has no UCI option \"$name\"" >&2
                exit 1
            fi
            ;;
        esac
    done
    IFS=$old_ifs
    set +f
}
