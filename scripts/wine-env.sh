#!/usr/bin/env bash
# The Wine environments in which the Windows builds run: an Xvfb display, a
# Wine prefix of the run's own, a persistent wineserver and a hidden keep-alive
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
# Options, for both ways (and for `stop`, `status`, `exec` with --x86):
#   --x86           for the x86 build: a 32-bit prefix (WINEARCH=win32) and
#                   Wine's 32-bit loader; the environment is "shell-x86".
#   --two-monitors  a display with two monitors, 1024x768 at (0,0), the
#                   primary, and 800x600 at (1024,0), for the tests labelled
#                   two-monitors (ctest -L two-monitors).
#   --dpi N         a system DPI of N (96 is 100 %, 192 is 200 %) from the
#                   start, as Windows takes it at sign-in: written into the
#                   prefix (HKCU\Control Panel\Desktop, LogPixels) before
#                   the environment's wineserver starts; for the tests
#                   labelled high-dpi (ctest -L high-dpi).
#
# `stop` and `status` take the environment's NAME too (default: "shell", or
# "shell-x86" with --x86). `bash scripts/wine-env.sh status` tells whether it runs; `... exec CMD ARGS`
# runs a command inside it (e.g. `exec wine build/x64/velanto.scr /c`; `wine`
# and `wine64` name the environment's loader).
# The keep-alive program is build/<arch>'s (VELANTO_KEEPALIVE names another);
# before that is built, the script compiles a copy into build/wine/.
#
# Each environment lives in build/wine/<name>/: prefix/ (a copy of the prepared
# prefix build/wine/template, or template-x86 for --x86), tmp/ (the TMPDIR of
# every Wine call, where the wineserver keeps its socket), and env, the exports
# that tests/wine/wine-run.sh reads when ctest runs it as the emulator.

VELANTO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELANTO_WINE_DIR="$VELANTO_ROOT/build/wine"
VELANTO_WINE64=/usr/lib/wine/wine64
# Debian's 32-bit loader (package wine32:i386). Not /usr/bin/wine: without
# wine32 that wrapper silently runs wine64.
VELANTO_WINE32=/usr/lib/wine/wine
# The 64-bit server serves 32-bit prefixes and programs as well.
VELANTO_WINESERVER=/usr/lib/wine/wineserver64
VELANTO_SCREEN=1024x768x24
# Two monitors side by side on one Xvfb screen: Wine reads them through
# Xinerama, which Xvfb answers from the RandR monitors set on the screen.
VELANTO_SCREEN_TWO_MONITORS=1824x768x24
VELANTO_MONITORS_TWO=("MON1 1024/271x768/203+0+0 screen" "MON2 800/212x600/159+1024+0 none")
VELANTO_TEMPLATE_VERSION="2: X11 unmanaged, Wine's fonts"

_wine_env_say() { echo "wine-env: $*" >&2; }

# Why this machine cannot run the x86 build under Wine; prints nothing when
# it can. The 32-bit loader is a 32-bit Linux program: it needs wine32:i386
# and a kernel that runs 32-bit programs (IA32 emulation; some virtual
# machines' kernels lack it and answer "Exec format error").
wine_env_x86_problem() {
    local error
    if [ ! -x "$VELANTO_WINE32" ]; then
        echo "Wine's 32-bit loader $VELANTO_WINE32 is missing (package wine32:i386, scripts/setup.sh)"
    elif ! error=$("$VELANTO_WINE32" --version 2>&1 >/dev/null); then
        echo "this machine runs no 32-bit programs ($VELANTO_WINE32: ${error##*: })"
    fi
}

# The loader of target $1 (x64 or x86).
_wine_env_loader() { if [ "$1" = x86 ]; then echo "$VELANTO_WINE32"; else echo "$VELANTO_WINE64"; fi; }

# The prepared prefix that environments of target $1 copy.
_wine_env_template() { if [ "$1" = x86 ]; then echo "$VELANTO_WINE_DIR/template-x86"; else echo "$VELANTO_WINE_DIR/template"; fi; }

# The variables every Wine call of environment directory $1, target $2,
# needs (DISPLAY aside).
_wine_env_export() {
    export VELANTO_WINE_ENV="$1"
    export VELANTO_WINE_ARCH="$2"
    export WINEPREFIX="$1/prefix"
    export TMPDIR="$1/tmp"
    export WINESERVER="$VELANTO_WINESERVER"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    WINE=$(_wine_env_loader "$2")
    export WINE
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

# Starts Xvfb with screen $2 on a free display number (Xvfb picks it and
# reports it on fd 3 once it accepts connections) and sets DISPLAY.
# -noreset: the RandR monitors of a two-monitor display would vanish when
# the last client leaves.
_wine_env_start_xvfb() {
    local dir=$1 screen=$2
    rm -f "$dir/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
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

# Splits the screen of DISPLAY into the two monitors. Must happen before any
# Wine process of the environment starts: Wine reads the layout once.
_wine_env_set_two_monitors() {
    local monitor
    for monitor in "${VELANTO_MONITORS_TWO[@]}"; do
        # shellcheck disable=SC2086
        xrandr --setmonitor $monitor >/dev/null || { _wine_env_say "xrandr --setmonitor $monitor failed"; return 1; }
    done
}

# Prepares the template of target $1 once: a booted prefix (64-bit for x64,
# WINEARCH=win32 for x86) with the X11 driver told that no window manager
# runs (otherwise every full-screen window's destruction stalls about 2 s).
# Later runs copy it. Needs DISPLAY and TMPDIR set.
_wine_env_prepare_template() {
    local arch=$1 template loader
    template=$(_wine_env_template "$arch")
    loader=$(_wine_env_loader "$arch")
    mkdir -p "$VELANTO_WINE_DIR"
    (
        flock 9
        # The marker names what a prepared prefix holds; an older one is redone.
        [ "$(cat "$template/.prepared" 2>/dev/null)" = "$VELANTO_TEMPLATE_VERSION" ] && exit 0
        if [ ! -x "$loader" ]; then
            _wine_env_say "no Wine loader $loader for $arch programs: run scripts/setup.sh"
            exit 1
        fi
        _wine_env_say "preparing the $arch Wine prefix $template (once, ~15 s)"
        rm -rf "$template" "$template.new"
        local wine=(env WINEPREFIX="$template.new" WINESERVER="$VELANTO_WINESERVER" WINEDEBUG=-all
            WINEDLLOVERRIDES="mscoree,mshtml=")
        [ "$arch" = x86 ] && wine+=(WINEARCH=win32)
        "${wine[@]}" "$loader" wineboot --init </dev/null >/dev/null 2>&1 || exit 1
        "${wine[@]}" "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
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

# Starts the keep-alive program of target $2 as the first client of the new
# server (with no standard streams: Wine's helper processes inherit them) and
# waits until its window exists, i.e. until the desktop process runs.
_wine_env_start_keepalive() {
    local dir=$1 arch=$2
    local program=${VELANTO_KEEPALIVE:-$VELANTO_ROOT/build/$arch/tests/wine/wine_keepalive.exe}
    if [ ! -f "$program" ]; then
        # Not built yet (or a tree without tests): a copy of our own.
        local compiler=x86_64-w64-mingw32-g++-posix
        [ "$arch" = x86 ] && compiler=i686-w64-mingw32-g++-posix
        program="$VELANTO_WINE_DIR/wine_keepalive-$arch.exe"
        local source="$VELANTO_ROOT/tests/wine/keepalive.cpp"
        if [ ! -f "$program" ] || [ "$source" -nt "$program" ]; then
            "$compiler" -O2 -municode -mwindows -static -o "$program" "$source" -lshell32 || return 1
        fi
    fi
    rm -f "$dir/keepalive.ready"
    "$WINE" "$program" "Z:$dir/keepalive.ready" </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/keepalive.pid"
    # A first Wine start on a busy machine (all cores taken, several
    # environments starting at once) has been seen to take over a minute.
    if ! _wine_env_wait_file "$dir/keepalive.ready" 180; then
        _wine_env_say "the keep-alive program did not come up within 180 s"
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

# _wine_env_options ARGS...: reads --x86, --two-monitors and --dpi N into
# _wine_env_arch, _wine_env_monitors and _wine_env_dpi (empty: Wine's own
# 96); the other arguments are left in _wine_env_args.
_wine_env_options() {
    _wine_env_arch=x64 _wine_env_monitors=1 _wine_env_dpi="" _wine_env_args=()
    while [ $# -gt 0 ]; do
        case $1 in
        --x86) _wine_env_arch=x86 ;;
        --x64) _wine_env_arch=x64 ;;
        --two-monitors) _wine_env_monitors=2 ;;
        --dpi)
            if [[ ! ${2:-} =~ ^[1-9][0-9]*$ ]]; then
                _wine_env_say "--dpi needs a number of dots per inch (e.g. 192), not '${2:-}'"
                return 2
            fi
            _wine_env_dpi=$2
            shift
            ;;
        --dpi=*)
            set -- --dpi "${1#--dpi=}" "${@:2}"
            continue
            ;;
        *) _wine_env_args+=("$1") ;;
        esac
        shift
    done
}

# The environment name a shell uses by default for target $1.
_wine_env_default_name() { if [ "$1" = x86 ]; then echo shell-x86; else echo shell; fi; }

# wine_env_start [--x86] [--two-monitors] [--dpi N] [NAME [DISPLAY]]: starts
# environment NAME (default "shell", "shell-x86" with --x86) in a fresh copy
# of the prepared prefix of its target, on the given X display or else on an
# Xvfb of its own, and exports its variables. With NAME already running,
# joins it instead (when it has the same target, monitors and DPI).
wine_env_start() {
    _wine_env_options "$@" || return
    local arch=$_wine_env_arch monitors=$_wine_env_monitors dpi=${_wine_env_dpi:-96}
    local name=${_wine_env_args[0]:-$(_wine_env_default_name "$arch")} display=${_wine_env_args[1]:-}
    local dir="$VELANTO_WINE_DIR/$name"
    if wine_env_running "$name"; then
        local runs
        runs=$(sed -n 's/^export VELANTO_WINE_\(ARCH\|MONITORS\|DPI\)=//p' "$dir/env" | paste -sd ' ' -)
        if [ "$runs" != "$arch $monitors $dpi" ]; then
            _wine_env_say "environment '$name' runs with target, monitors and DPI '$runs'," \
                "not '$arch $monitors $dpi'; stop it first"
            return 1
        fi
        _wine_env_load "$dir"
        return 0
    fi
    if [ "$arch" = x86 ]; then
        local problem
        problem=$(wine_env_x86_problem)
        if [ -n "$problem" ]; then
            _wine_env_say "no x86 environment: $problem"
            return 3
        fi
    fi
    if [ "$monitors" = 2 ] && [ -n "$display" ]; then
        _wine_env_say "two monitors need an Xvfb display of their own, not $display"
        return 1
    fi
    wine_env_stop "$name" 2>/dev/null
    _wine_env_sweep
    # A start that fails half-way ends what it has started.
    _wine_env_launch "$name" "$arch" "$monitors" "$dpi" "$display" || {
        local status=$?
        wine_env_stop "$name"
        return "$status"
    }
}

# The start of environment $1 (target $2, $3 monitors, system DPI $4, X
# display $5 or none) for wine_env_start.
_wine_env_launch() {
    local name=$1 arch=$2 monitors=$3 dpi=$4 display=$5
    local dir="$VELANTO_WINE_DIR/$name"
    mkdir -p "$dir/tmp"
    _wine_env_export "$dir" "$arch"
    export VELANTO_WINE_MONITORS=$monitors VELANTO_WINE_DPI=$dpi
    if [ -n "$display" ]; then
        export DISPLAY="$display"
    elif [ "$monitors" = 2 ]; then
        _wine_env_start_xvfb "$dir" "$VELANTO_SCREEN_TWO_MONITORS" || return 1
        _wine_env_set_two_monitors || return 1
    else
        _wine_env_start_xvfb "$dir" "$VELANTO_SCREEN" || return 1
    fi
    _wine_env_prepare_template "$arch" || { _wine_env_say "could not prepare the Wine prefix"; return 1; }
    cp -a "$(_wine_env_template "$arch")" "$WINEPREFIX"
    # Settings that Wine reads once, when its server (the session) starts: set
    # through a server of their own, ended again before the real one starts.
    local settings=0
    if [ "$monitors" = 2 ]; then
        # Wine's XRandR code builds its monitors from outputs and CRTCs (Xvfb
        # has one of each); told not to use it, Wine reads Xinerama.
        "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f \
            </dev/null >/dev/null 2>&1 || { _wine_env_say "could not set UseXRandR"; return 1; }
        settings=1
    fi
    if [ "$dpi" != 96 ]; then
        # The system DPI, where Windows and Wine read it (the value the tests'
        # SystemDpiScope writes): Windows takes a new one only at the next
        # sign-in, and so does Wine from version 9 on.
        "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
            </dev/null >/dev/null 2>&1 || { _wine_env_say "could not set LogPixels"; return 1; }
        settings=1
    fi
    if [ "$settings" = 1 ]; then
        "$VELANTO_WINESERVER" -k 2>/dev/null || true
        "$VELANTO_WINESERVER" -w || true
    fi
    "$VELANTO_WINESERVER" -f -p </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/wineserver.pid"
    _wine_env_start_keepalive "$dir" "$arch" || return 1
    if [ "$dpi" != 96 ]; then
        # What a process of the running session reads back.
        local seen
        seen=$("$WINE" reg query 'HKCU\Control Panel\Desktop' /v LogPixels </dev/null 2>/dev/null |
            sed -n 's/.*LogPixels[[:space:]]*REG_DWORD[[:space:]]*0x\([0-9a-fA-F]*\).*/\1/p')
        if [ -z "$seen" ] || [ $((16#$seen)) != "$dpi" ]; then
            _wine_env_say "the session reads LogPixels '${seen:+0x$seen}', not $dpi"
            return 1
        fi
    fi
    {
        for v in VELANTO_WINE_ENV VELANTO_WINE_ARCH VELANTO_WINE_MONITORS VELANTO_WINE_DPI WINEPREFIX TMPDIR \
            WINESERVER WINEDEBUG WINEDLLOVERRIDES WINE DISPLAY; do
            printf 'export %s=%q\n' "$v" "${!v}"
        done
    } >"$dir/env"
    local what="$arch"
    [ "$arch" = x86 ] && what="x86 (32-bit prefix)"
    [ "$monitors" = 2 ] && what="$what, two monitors"
    [ "$dpi" != 96 ] && what="$what, $dpi dpi"
    _wine_env_say "environment '$name' ($what) runs on DISPLAY=$DISPLAY with WINEPREFIX=$WINEPREFIX"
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
        unset VELANTO_WINE_ENV VELANTO_WINE_ARCH VELANTO_WINE_MONITORS VELANTO_WINE_DPI WINEPREFIX WINESERVER \
            WINEDEBUG WINEDLLOVERRIDES WINE
    fi
    return 0
}

if [ "${BASH_SOURCE[0]}" != "$0" ]; then
    # Sourced: start or join the environment "shell" (or "shell-x86") and keep
    # its variables; with --no-start only define the functions (test.sh, run.sh).
    if [ "${1:-}" != --no-start ]; then
        _wine_env_options "$@" || return
        wine_env_start "$@" && _wine_env_say "end it with: wine_env_stop $(_wine_env_default_name "$_wine_env_arch")"
    fi
else
    set -euo pipefail
    command=${1:-}
    [ $# -gt 0 ] && shift
    case $command in
    start) wine_env_start "$@" ;;
    stop | status)
        _wine_env_options "$@"
        name=${_wine_env_args[0]:-$(_wine_env_default_name "$_wine_env_arch")}
        if [ "$command" = stop ]; then wine_env_stop "$name"; elif wine_env_running "$name"; then
            cat "$VELANTO_WINE_DIR/$name/env"
        else
            echo "not running"
            exit 1
        fi
        ;;
    exec)
        name=shell
        [ "${1:-}" = --x86 ] && { name=shell-x86; shift; }
        wine_env_running "$name" || { _wine_env_say "not running; start it with: bash $0 start"; exit 1; }
        _wine_env_load "$VELANTO_WINE_DIR/$name"
        case ${1:-} in wine | wine64) set -- "$WINE" "${@:2}" ;; esac
        exec "$@"
        ;;
    *)
        echo "usage: bash $0 start [--x86] [--two-monitors] [--dpi N] [NAME]" >&2
        echo "       bash $0 stop|status [--x86] [NAME] | exec [--x86] COMMAND..." >&2
        echo "   or: source $0 [--x86] [--two-monitors] [--dpi N]" >&2
        exit 2
        ;;
    esac
fi
