#!/usr/bin/env bash
# The project's test command, on a Debian 12 machine (as root, or with sudo):
#
#   1. scripts/setup.sh: packages and libjpeg-turbo for both Windows targets;
#   2. build/native (Debug, address and undefined-behaviour sanitizers): the
#      window-free code's unit tests and the benchmarks; runs its tests;
#   3. build/x86 (i686) and build/x64 (x86_64) with MinGW-w64: velanto.scr
#      and the Windows test programs; the x86 build is built, not run;
#   4. the Wine test environment (scripts/wine-env.sh: Xvfb, a fresh prefix,
#      wineserver, keep-alive) and every test of build/x64 in it;
#   5. ends everything it started, prints a summary and exits non-zero if any
#      step or test failed.
#
# A failing step skips only what depends on it (a failing x86 build does not
# keep the x64 tests from running). Logs of the test runs: build/test-logs/.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/common.sh"
# shellcheck source=scripts/wine-env.sh
source "$here/wine-env.sh" --no-start
cd "$VELANTO_ROOT"

logs="$VELANTO_ROOT/build/test-logs"
wine_env_name="test-$$"
summary=()
failed=0
started=$SECONDS

finish() {
    local status=$?
    wine_env_stop "$wine_env_name"
    echo
    echo "==== summary"
    local line
    for line in "${summary[@]}"; do echo "$line"; done
    echo "total: $((SECONDS - started)) s"
    if [ "$status" != 0 ] || [ "$failed" != 0 ]; then
        echo "RESULT: FAILED"
        [ "$status" != 0 ] && exit "$status"
        exit 1
    fi
    echo "RESULT: all steps passed"
}
trap finish EXIT
trap 'exit 130' INT TERM

# step NAME COMMAND...: runs one step; on failure notes it and returns 1.
step() {
    local name=$1 begin=$SECONDS
    shift
    echo
    echo "==== $name"
    if ! "$@"; then
        summary+=("$(printf '%-22s FAILED after %d s' "$name" $((SECONDS - begin)))")
        failed=1
        return 1
    fi
    summary+=("$(printf '%-22s %4d s' "$name" $((SECONDS - begin)))")
}

skipped() { summary+=("$(printf '%-22s skipped: %s' "$1" "$2")"); }

# tests NAME CTEST-ARGS...: runs ctest, keeps its log and its summary lines.
tests() {
    local name=$1 begin=$SECONDS status=0
    shift
    echo
    echo "==== $name"
    mkdir -p "$logs"
    ctest --output-on-failure "$@" 2>&1 | tee "$logs/$name.log" || status=$?
    local result
    result=$(grep -E 'tests passed|Total Test time|No tests were found' "$logs/$name.log" | paste -sd ';' - || true)
    summary+=("$(printf '%-22s %4d s  %s' "$name" $((SECONDS - begin)) "${result:-no ctest summary}")")
    if [ "$status" != 0 ]; then
        failed=1
        while IFS= read -r line; do summary+=("    $line"); done \
            < <(sed -n '/The following tests FAILED/,/^$/p' "$logs/$name.log" | grep -v -e '^$' -e '^Errors while' || true)
        [ "${#result}" = 0 ] && summary+=("    ctest ended with status $status; see $logs/$name.log")
    fi
    return 0
}

step setup bash scripts/setup.sh || exit 1

if step "native configure" velanto_configure_native &&
    step "native build" cmake --build build/native -j "$VELANTO_JOBS"; then
    tests native-tests --test-dir build/native --timeout 300 -j "$VELANTO_JOBS"
else
    skipped native-tests "the native build failed"
fi

# Built and linked only: this Wine runs no 32-bit programs.
if step "x86 configure" velanto_configure_cross x86; then
    step "x86 build" cmake --build build/x86 -j "$VELANTO_JOBS" || true
fi

if step "x64 configure" velanto_configure_cross x64 &&
    step "x64 build" cmake --build build/x64 -j "$VELANTO_JOBS"; then
    # The Windows tests share one display (mouse, focus): one at a time.
    if step "wine environment" wine_env_start "$wine_env_name"; then
        tests x64-tests --test-dir build/x64 --timeout 180
    else
        skipped x64-tests "no Wine environment"
    fi
else
    skipped x64-tests "the x64 build failed"
fi
