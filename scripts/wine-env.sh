#!/usr/bin/env bash
# The Wine environment in which the Windows builds run: an Xvfb display, a Wine
# prefix of the run's own, a persistent wineserver and a hidden keep-alive
# program that holds Wine's desktop process (explorer.exe) open between test
# programs.
#
# Two ways to use it:
#
#   source scripts/wine-env.sh        # start (or join) the environment "shell"
#   ctest --test-dir build/x64        # and export it into this shell;
#   wine_env_stop                     # end it.
#
#   bash scripts/wine-env.sh start    # the same from a script or another shell:
#   ctest --test-dir build/x64        # the ctest wrapper finds the running
#   bash scripts/wine-env.sh stop     # environment by its file build/wine/shell/env.
#
# `bash scripts/wine-env.sh status` tells whether it runs; `... exec CMD ARGS`
# runs a command inside it (e.g. `exec wine64 build/x64/velanto.scr /c`).
# The keep-alive program is build/x64's (VELANTO_KEEPALIVE names another);
# before that is built, the script compiles a copy into build/wine/.
#
# Each environment lives in build/wine/<name>/: prefix/ (a copy of the prepared
# prefix build/wine/template), tmp/ (the TMPDIR of every Wine call, where the
# wineserver keeps its socket), and env, the exports that tests/wine/wine-run.sh
# reads when ctest runs it as the emulator of the x64 build.

VELANTO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELANTO_WINE_DIR="$VELANTO_ROOT/build/wine"
VELANTO_WINE64=/usr/lib/wine/wine64
VELANTO_WINESERVER=/usr/lib/wine/wineserver64
VELANTO_KEEPALIVE=${VELANTO_KEEPALIVE:-$VELANTO_ROOT/build/x64/tests/wine/wine_keepalive.exe}
VELANTO_SCREEN=1024x768x24
VELANTO_TEMPLATE_VERSION="2: X11 unmanaged, Wine's fonts"

_wine_env_say() { echo "wine-env: $*" >&2; }

# The variables every Wine call of environment directory $1 needs (DISPLAY aside).
_wine_env_export() {
    export VELANTO_WINE_ENV="$1"
    export WINEPREFIX="$1/prefix"
    export TMPDIR="$1/tmp"
    export WINESERVER="$VELANTO_WINESERVER"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINE="$VELANTO_WINE64"
}

_wine_env_pid_alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }

# Waits up to $2 seconds for file $1 to exist and be non-empty.
_wine_env_wait_file() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# Starts Xvfb on a free display number (Xvfb picks it and reports it on fd 3
# once it accepts connections) and sets DISPLAY.
_wine_env_start_xvfb() {
    local dir=$1
    rm -f "$dir/display"
    Xvfb -displayfd 3 -screen 0 "$VELANTO_SCREEN" -nolisten tcp -noreset \
        3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    if ! _wine_env_wait_file "$dir/display" 15; then
        _wine_env_say "Xvfb did not start; its log:"
        cat "$dir/xvfb.log" >&2
        return 1
    fi
    DISPLAY=":$(tr -d '[:space:]' <"$dir/display")"
    export DISPLAY
}

# Prepares build/wine/template once: a booted prefix with the X11 driver told
# that no window manager runs (otherwise every full-screen window's destruction
# stalls about 2 s). Later runs copy it. Needs DISPLAY and TMPDIR set.
_wine_env_prepare_template() {
    local template="$VELANTO_WINE_DIR/template"
    mkdir -p "$VELANTO_WINE_DIR"
    (
        flock 9
        # The marker names what a prepared prefix holds; an older one is redone.
        [ "$(cat "$template/.prepared" 2>/dev/null)" = "$VELANTO_TEMPLATE_VERSION" ] && exit 0
        _wine_env_say "preparing the Wine prefix $template (once, ~15 s)"
        rm -rf "$template" "$template.new"
        local wine=(env WINEPREFIX="$template.new" WINESERVER="$VELANTO_WINESERVER" WINEDEBUG=-all
            WINEDLLOVERRIDES="mscoree,mshtml=")
        "${wine[@]}" "$VELANTO_WINE64" wineboot --init </dev/null >/dev/null 2>&1 || exit 1
        "${wine[@]}" "$VELANTO_WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
            </dev/null >/dev/null 2>&1 || exit 1
        "${wine[@]}" "$VELANTO_WINESERVER" -w || true
        # Started as wine64 directly, Wine looks for its own fonts beside
        # /usr/lib/wine and does not find Debian's (fonts-wine); without them
        # every dialog font falls back to a wider Linux face.
        cp /usr/share/wine/fonts/* "$template.new/drive_c/windows/Fonts/" || exit 1
        mv "$template.new" "$template"
        echo "$VELANTO_TEMPLATE_VERSION" >"$template/.prepared"
    ) 9>"$VELANTO_WINE_DIR/template.lock"
}

# Starts the keep-alive program as the first client of the new server (with
# no standard streams: Wine's helper processes inherit them) and waits until
# its window exists, i.e. until the desktop process runs.
_wine_env_start_keepalive() {
    local dir=$1
    local program=$VELANTO_KEEPALIVE
    if [ ! -f "$program" ]; then
        # Not built yet (or a tree without tests): a copy of our own.
        program="$VELANTO_WINE_DIR/wine_keepalive.exe"
        local source="$VELANTO_ROOT/tests/wine/keepalive.cpp"
        if [ ! -f "$program" ] || [ "$source" -nt "$program" ]; then
            x86_64-w64-mingw32-g++-posix -O2 -municode -mwindows -static -o "$program" "$source" -lshell32 ||
                return 1
        fi
    fi
    rm -f "$dir/keepalive.ready"
    "$VELANTO_WINE64" "$program" "Z:$dir/keepalive.ready" </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/keepalive.pid"
    if ! _wine_env_wait_file "$dir/keepalive.ready" 60; then
        _wine_env_say "the keep-alive program did not come up within 60 s"
        return 1
    fi
}

# Removes what runs that were killed outright left behind (a prefix copy is
# about 700 MB): environments whose wineserver and Xvfb are both gone.
_wine_env_sweep() {
    local dir
    for dir in "$VELANTO_WINE_DIR"/*/; do
        dir=${dir%/}
        [ -f "$dir/wineserver.pid" ] || continue
        _wine_env_pid_alive "$(cat "$dir/wineserver.pid")" && continue
        [ -f "$dir/xvfb.pid" ] && _wine_env_pid_alive "$(cat "$dir/xvfb.pid")" && continue
        _wine_env_say "removing the remains of $dir"
        rm -rf "$dir"
    done
}

# wine_env_start NAME [DISPLAY]: starts environment NAME in a fresh copy of the
# prepared prefix, on the given X display or else on an Xvfb of its own, and
# exports its variables. With NAME already running, joins it instead.
wine_env_start() {
    local name=${1:-shell} display=${2:-}
    local dir="$VELANTO_WINE_DIR/$name"
    if wine_env_running "$name"; then
        _wine_env_load "$dir"
        return 0
    fi
    wine_env_stop "$name" 2>/dev/null
    _wine_env_sweep
    mkdir -p "$dir/tmp"
    _wine_env_export "$dir"
    if [ -n "$display" ]; then
        export DISPLAY="$display"
    else
        _wine_env_start_xvfb "$dir" || return 1
    fi
    _wine_env_prepare_template || { _wine_env_say "could not prepare the Wine prefix"; return 1; }
    cp -a "$VELANTO_WINE_DIR/template" "$WINEPREFIX"
    "$VELANTO_WINESERVER" -f -p </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/wineserver.pid"
    _wine_env_start_keepalive "$dir" || return 1
    {
        for v in VELANTO_WINE_ENV WINEPREFIX TMPDIR WINESERVER WINEDEBUG WINEDLLOVERRIDES WINE DISPLAY; do
            printf 'export %s=%q\n' "$v" "${!v}"
        done
    } >"$dir/env"
    _wine_env_say "environment '$name' runs on DISPLAY=$DISPLAY with WINEPREFIX=$WINEPREFIX"
}

_wine_env_load() {
    # shellcheck disable=SC1091
    source "$1/env"
}

# True while environment NAME's wineserver (and its Xvfb, if it has one) run.
wine_env_running() {
    local dir="$VELANTO_WINE_DIR/${1:-shell}"
    [ -f "$dir/env" ] || return 1
    _wine_env_pid_alive "$(cat "$dir/wineserver.pid" 2>/dev/null)" || return 1
    [ ! -f "$dir/xvfb.pid" ] || _wine_env_pid_alive "$(cat "$dir/xvfb.pid")"
}

# wine_env_stop [NAME]: ends every Wine process of the environment, its
# wineserver, keep-alive and Xvfb, and removes its directory.
wine_env_stop() {
    local name=${1:-shell}
    local dir="$VELANTO_WINE_DIR/$name" pid i f
    [ -d "$dir" ] || return 0
    if [ -d "$dir/prefix" ]; then
        WINEPREFIX="$dir/prefix" TMPDIR="$dir/tmp" "$VELANTO_WINESERVER" -k 2>/dev/null
    fi
    for f in wineserver keepalive xvfb; do
        pid=$(cat "$dir/$f.pid" 2>/dev/null) || continue
        for ((i = 0; i < 50 && ${#pid} > 0; i++)); do
            _wine_env_pid_alive "$pid" || break
            [ "$i" = 20 ] && kill "$pid" 2>/dev/null
            sleep 0.1
        done
        _wine_env_pid_alive "$pid" && kill -9 "$pid" 2>/dev/null
    done
    rm -rf "$dir"
    if [ "${VELANTO_WINE_ENV:-}" = "$dir" ]; then
        unset VELANTO_WINE_ENV WINEPREFIX WINESERVER WINEDEBUG WINEDLLOVERRIDES WINE
    fi
    return 0
}

if [ "${BASH_SOURCE[0]}" != "$0" ]; then
    # Sourced: start or join the environment "shell" and keep its variables;
    # with --no-start only define the functions (scripts/test.sh, run.sh).
    if [ "${1:-}" != --no-start ]; then
        wine_env_start shell && _wine_env_say "end it with: wine_env_stop"
    fi
else
    set -euo pipefail
    case ${1:-} in
    start) wine_env_start shell ;;
    stop) wine_env_stop shell ;;
    status)
        if wine_env_running shell; then cat "$VELANTO_WINE_DIR/shell/env"; else
            echo "not running"
            exit 1
        fi
        ;;
    exec)
        shift
        wine_env_running shell || { _wine_env_say "not running; start it with: bash $0 start"; exit 1; }
        _wine_env_load "$VELANTO_WINE_DIR/shell"
        [ "${1:-}" = wine64 ] && set -- "$VELANTO_WINE64" "${@:2}"
        exec "$@"
        ;;
    *)
        echo "usage: bash $0 start|stop|status|exec COMMAND..., or: source $0" >&2
        exit 2
        ;;
    esac
fi
