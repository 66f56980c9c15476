#!/usr/bin/env bash
# Runs the screen saver under Wine, building it first if needed.
#
#   bash scripts/run.sh [-t SECONDS] [-e SECONDS] [SWITCH [ARGUMENT]]
#
#   SWITCH      /s (the default) the saver with the built-in picture or the
#               pictures of the settings; /c the settings dialog; /p HWND the
#               preview in window HWND; /a HWND the password change. Whatever
#               is given is passed on unchanged.
#   -t SECONDS  end the program after this many seconds. Default: 8 without
#               an X display; on the current display ($DISPLAY) it runs until
#               it ends by itself (move the mouse to end the saver).
#   -e SECONDS  in a timed run, a screenshot every this many seconds
#               (default 2), saved under build/screenshots/.
#
# Without $DISPLAY (or when it cannot be opened) the program runs on an Xvfb
# display of 1024x768 pixels that this script starts and ends. Everything the
# script started is ended when it ends.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/common.sh"
# shellcheck source=scripts/wine-env.sh
source "$here/wine-env.sh" --no-start
cd "$VELANTO_ROOT"

usage() {
    sed -n '3,18p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

seconds=""
every=2
while [ $# -gt 0 ]; do
    case $1 in
    -t) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
    -e) [ $# -ge 2 ] || usage; every=$2; shift 2 ;;
    -h | --help) usage ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || set -- /s
[[ $every =~ ^[1-9][0-9]*$ ]] || usage
[ -z "$seconds" ] || [[ $seconds =~ ^[1-9][0-9]*$ ]] || usage

needs_setup() {
    local tool
    for tool in cmake ninja x86_64-w64-mingw32-g++-posix "$VELANTO_WINE64" Xvfb import xdotool; do
        command -v "$tool" >/dev/null || return 0
    done
    [ ! -f build/deps/x86_64-w64-mingw32/lib/libjpeg.a ]
}

build() {
    if needs_setup; then bash scripts/setup.sh; fi
    [ -f build/x64/build.ninja ] || velanto_configure_cross x64 >/dev/null
    cmake --build build/x64 -j "$VELANTO_JOBS" --target velanto
}

env_name="run-$$"
trap 'wine_env_stop "$env_name"' EXIT
trap 'exit 130' INT TERM

build

if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
    wine_env_start "$env_name" "$DISPLAY"
else
    wine_env_start "$env_name"
    seconds=${seconds:-8}
fi

echo "run: velanto.scr $* on DISPLAY=$DISPLAY${seconds:+ for $seconds s}"
"$WINE" build/x64/velanto.scr "$@" </dev/null &
saver_pid=$!

if [ -z "$seconds" ]; then
    status=0
    wait "$saver_pid" || status=$?
    echo "run: velanto.scr ended with exit code $status"
    exit "$status"
fi

shots="$VELANTO_ROOT/build/screenshots"
mkdir -p "$shots"
stamp=$(date +%Y%m%d-%H%M%S)
saver_runs() { kill -0 "$saver_pid" 2>/dev/null; }
for ((t = every; t <= seconds; t += every)); do
    sleep "$every"
    saver_runs || break
    shot="$shots/$stamp-$(printf '%03d' "$t")s.png"
    if import -display "$DISPLAY" -window root "$shot" 2>/dev/null; then
        echo "run: screenshot $shot"
    else
        echo "run: no screenshot at $t s (import failed)" >&2
    fi
done
if saver_runs; then
    sleep $((seconds % every))
    echo "run: ending velanto.scr after $seconds s"
    exit 0
fi
status=0
wait "$saver_pid" || status=$?
echo "run: velanto.scr ended by itself with exit code $status"
exit "$status"
