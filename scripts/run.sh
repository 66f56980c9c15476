#!/usr/bin/env bash
# Runs the screen saver under Wine, building it first if needed: on an Xvfb
# display of its own with demo settings, or on yours. The options and what
# each way does: usage() below (bash scripts/run.sh --help).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/common.sh"
# shellcheck source=scripts/wine-env.sh
source "$here/wine-env.sh" --no-start
cd "$VELANTO_ROOT"

usage() {
    cat >&2 <<'EOF'
  bash scripts/run.sh [--x86] [--pictures FILE...] [-t SECONDS] [-e SECONDS] [SWITCH [ARGUMENT]]

  SWITCH      /s (the default) the saver; /c the settings dialog; /p HWND
              the preview in window HWND; /a HWND the password change.
              Whatever is given is passed on unchanged.
  --x86       the 32-bit build (build/x86) with Wine's 32-bit loader
              instead of the 64-bit one (build/x64).
  --pictures FILE...
              up to five JPEG or BMP files of your own, shown in this order
              with the demo timing (below), in a Wine prefix of the run's own.
  -t SECONDS  end the program after this many seconds. Default: 8 without
              an X display; on the current display ($DISPLAY) it runs until
              it ends by itself (move the mouse to end the saver).
  -e SECONDS  in a timed run, a screenshot every this many seconds
              (default 2), saved under build/screenshots/.

Without $DISPLAY (or when it cannot be opened) the program runs on an Xvfb
display of 1024x768 pixels in a Wine prefix of its own, which this script
starts and ends; without --pictures it shows demo settings there (the
built-in picture and a recoloured mirror image of it, large tiles, fast), so
that a whole picture is revealed and the next begins within the run.
On your display it runs in your Wine prefix ($WINEPREFIX, else ~/.wine)
with your settings (those that /c saves); with --pictures in a prefix of
its own. Everything the script started is ended when it ends.
EOF
    exit 2
}

arch=x64
pictures=()
seconds=""
every=2
while [ $# -gt 0 ]; do
    case $1 in
    --x86) arch=x86; shift ;;
    --x64) arch=x64; shift ;;
    --pictures)
        shift
        # The files follow up to the first argument that is no file (a switch).
        while [ $# -gt 0 ] && [ -f "$1" ]; do
            pictures+=("$(realpath "$1")")
            shift
        done
        [ ${#pictures[@]} -gt 0 ] || { echo "run: --pictures names no existing file" >&2; exit 2; }
        [ ${#pictures[@]} -le 5 ] || { echo "run: the saver shows at most 5 pictures" >&2; exit 2; }
        ;;
    -t) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
    -e) [ $# -ge 2 ] || usage; every=$2; shift 2 ;;
    -h | --help) usage ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || set -- /s
[[ $every =~ ^[1-9][0-9]*$ ]] || usage
[ -z "$seconds" ] || [[ $seconds =~ ^[1-9][0-9]*$ ]] || usage

loader=$VELANTO_WINE64
[ "$arch" = x64 ] || loader=$VELANTO_WINE32
saver="build/$arch/velanto.scr"

# The settings this script writes into a prefix of its own: its pictures
# (Z:\ paths of copies in the environment's folder) and a timing that reveals a picture of
# 1024x768 in 64 tiles of 128x96, one every 50 ms (about 3 s), then pauses 1 s.
write_settings() {
    local i name windows_paths=()
    # Copies under names that Windows can spell (a Linux name may hold " or :).
    mkdir -p "$VELANTO_WINE_ENV/pictures"
    for i in "${!pictures[@]}"; do
        name=$(basename "${pictures[$i]}")
        name="$VELANTO_WINE_ENV/pictures/$((i + 1))-${name//[\\\"*:<>?|]/_}"
        cp "${pictures[$i]}" "$name"
        windows_paths+=("Z:${name//\//\\}")
    done
    velanto_write_settings 128 96 50 1000 "${windows_paths[@]}" || {
        echo "run: could not write the settings into the prefix" >&2
        return 1
    }
}

env_name="run-$$"
saver_pid=""
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
    if [ -n "$saver_pid" ] && kill -0 "$saver_pid" 2>/dev/null; then kill "$saver_pid" 2>/dev/null || true; fi
    wine_env_stop "$env_name"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "$arch" = x86 ]; then
    problem=$(wine_env_x86_problem)
    if [ -n "$problem" ]; then
        echo "run: the x86 build cannot run here: $problem" >&2
        exit 1
    fi
fi
if velanto_needs_setup "$arch" -- "$loader" Xvfb import xdotool xrandr; then bash scripts/setup.sh; fi
velanto_build_cross "$arch" velanto

env_options=()
[ "$arch" = x86 ] && env_options+=(--x86)
if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
    if [ ${#pictures[@]} -eq 0 ]; then
        # The user's own prefix and settings; Wine makes the prefix if needed.
        export WINEPREFIX=${WINEPREFIX:-$HOME/.wine} WINESERVER=$VELANTO_WINESERVER WINEDEBUG=-all
        export WINEDLLOVERRIDES="mscoree,mshtml=" WINE=$loader
        echo "run: your settings, in your Wine prefix $WINEPREFIX"
    else
        wine_env_start "${env_options[@]}" "$env_name" "$DISPLAY"
        write_settings
        echo "run: your ${#pictures[@]} picture(s) in a Wine prefix of this run's own"
    fi
else
    wine_env_start "${env_options[@]}" "$env_name"
    seconds=${seconds:-8}
    if [ ${#pictures[@]} -eq 0 ]; then
        # Demo: the built-in picture and a changed copy (common.sh).
        pictures=("$VELANTO_WINE_ENV/velanto.jpg" "$VELANTO_WINE_ENV/demo-second.jpg")
        velanto_demo_pictures "${pictures[@]}"
        write_settings
        echo "run: demo settings in this run's own Wine prefix: the built-in picture, then a recoloured"
        echo "run: mirror image of it; tiles of 128x96 (64 per picture), one every 50 ms, 1 s pause:"
        echo "run: a whole picture is revealed in about 3 s and the next one follows"
        echo "run: (your own pictures: --pictures FILE...; on your display your own settings are used)"
    else
        write_settings
        echo "run: your ${#pictures[@]} picture(s), tiles of 128x96, one every 50 ms, 1 s pause"
    fi
fi

echo "run: $saver $* on DISPLAY=$DISPLAY${seconds:+ for $seconds s}"
"$WINE" "$saver" "$@" </dev/null &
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
begin=$(date +%s%N)
saver_runs() { kill -0 "$saver_pid" 2>/dev/null; }
# Milliseconds since the saver was started.
elapsed_ms() { echo $((($(date +%s%N) - begin) / 1000000)); }
# Shots at fixed times after the start, whatever a screenshot takes (under
# load, seconds); each is named by the time it was actually taken.
for ((t = every; t <= seconds; t += every)); do
    wait_ms=$((t * 1000 - $(elapsed_ms)))
    [ "$wait_ms" -le 0 ] || sleep "$((wait_ms / 1000)).$(printf '%03d' $((wait_ms % 1000)))"
    saver_runs || break
    at=$(elapsed_ms)
    shot="$shots/$stamp-$(printf '%03d.%d' $((at / 1000)) $((at % 1000 / 100)))s.png"
    if import -display "$DISPLAY" -window root "$shot" 2>/dev/null; then
        echo "run: screenshot $shot"
    else
        echo "run: no screenshot at $t s (import failed)" >&2
    fi
done
if saver_runs; then
    wait_ms=$((seconds * 1000 - $(elapsed_ms)))
    [ "$wait_ms" -le 0 ] || sleep "$((wait_ms / 1000)).$(printf '%03d' $((wait_ms % 1000)))"
    echo "run: ending velanto.scr after $seconds s"
    exit 0
fi
status=0
wait "$saver_pid" || status=$?
echo "run: velanto.scr ended by itself with exit code $status"
exit "$status"
