#!/usr/bin/env bash
# Runs a Windows program of the x64 or x86 build under Wine, in a running test
# environment of its target, and passes its exit code through. ctest calls it
# as the CMAKE_CROSSCOMPILING_EMULATOR: `wine-run.sh prog.exe args...`.
#
# The program's PE header says its target: x64 programs run with wine64 in a
# 64-bit prefix, x86 ones with Wine's 32-bit loader in a 32-bit prefix. The
# environment is the one named by VELANTO_WINE_ENV (exported by
# scripts/test.sh and by `source scripts/wine-env.sh`) when it is of that
# target, else the one started with `bash scripts/wine-env.sh start` (x64) or
# `bash scripts/wine-env.sh start --x86` (x86).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# The machine field of the PE header: 0x014c for i386, 0x8664 for x86-64.
arch=x64
if [ -f "${1:-}" ]; then
    pe_offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    [ "$(od -An -tx1 -j $((pe_offset + 4)) -N2 "$1" | tr -d ' ')" = 4c01 ] && arch=x86
fi

env_arch() { sed -n 's/^export VELANTO_WINE_ARCH=//p' "$1/env" 2>/dev/null || true; }
env_running() {
    local pid
    pid=$(cat "$1/wineserver.pid" 2>/dev/null || true)
    [ -f "$1/env" ] && kill -0 "${pid:-0}" 2>/dev/null
}

env_dir=${VELANTO_WINE_ENV:-}
if [ -n "$env_dir" ] && [ "$(env_arch "$env_dir")" != "$arch" ]; then
    # An environment of the other target (say, exported into this shell for
    # the x64 build): its prefix may not run this program.
    env_dir=""
fi
if [ -z "$env_dir" ]; then
    if [ "$arch" = x86 ]; then env_dir=$root/build/wine/shell-x86; else env_dir=$root/build/wine/shell; fi
fi
if ! env_running "$env_dir"; then
    option=""
    [ "$arch" = x86 ] && option=" --x86"
    echo "wine-run: no Wine test environment for $arch programs runs at $env_dir." >&2
    echo "wine-run: start one with 'bash scripts/wine-env.sh start$option' (or 'source scripts/wine-env.sh$option')." >&2
    exit 127
fi
# shellcheck disable=SC1091
source "$env_dir/env"

# The program writes into a file that tail passes on, not straight into
# ctest's pipe: whatever it starts inherits its standard streams (Wine's
# helper processes, a Linux program), and ctest would wait for every holder
# of its pipe to end. tail stops once the program has ended.
out=$(mktemp "$TMPDIR/wine-run.XXXXXX")
trap 'rm -f "$out"' EXIT
"$WINE" "$@" >"$out" 2>&1 &
program=$!
tail -n +1 -s 0.1 -f --pid="$program" "$out"
status=0
wait "$program" || status=$?
exit "$status"
