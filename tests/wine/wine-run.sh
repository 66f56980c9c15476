#!/usr/bin/env bash
# Runs a Windows program of the x64 build under Wine, in the running test
# environment, and passes its exit code through. ctest calls it as the
# CMAKE_CROSSCOMPILING_EMULATOR: `wine-run.sh prog.exe args...`.
#
# The environment is the one named by VELANTO_WINE_ENV (exported by
# scripts/test.sh and by `source scripts/wine-env.sh`), else the one started
# with `bash scripts/wine-env.sh start`.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
env_dir=${VELANTO_WINE_ENV:-$root/build/wine/shell}
server_pid=$(cat "$env_dir/wineserver.pid" 2>/dev/null || true)
if [ ! -f "$env_dir/env" ] || ! kill -0 "${server_pid:-0}" 2>/dev/null; then
    echo "wine-run: no Wine test environment runs at $env_dir." >&2
    echo "wine-run: start one with 'bash scripts/wine-env.sh start' (or 'source scripts/wine-env.sh')." >&2
    exit 127
fi
# Wine here runs 64-bit programs only (the machine runs no 32-bit code): say
# so instead of the loader's puzzling error. The PE header names the machine.
if [ -f "${1:-}" ]; then
    pe_offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    if [ "$(od -An -tx1 -j $((pe_offset + 4)) -N2 "$1" | tr -d ' ')" = 4c01 ]; then
        echo "wine-run: $1 is a 32-bit program; only the x64 build runs under this Wine." >&2
        exit 126
    fi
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
