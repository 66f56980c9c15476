#!/usr/bin/env bash
# The stress run: the Wine suites of both Windows builds, ROUNDS times
# (default 3), while every core is kept busy by other processes (one busy
# loop per core), the same way the test command runs them
# (scripts/wine-suites.sh: several environments at once, each build split
# into shards, the two-monitor and high-dpi tests in environments of their
# own).
#
#   bash scripts/stress.sh [ROUNDS]
#
# It brings build/x64 and build/x86 up to date first (configuring them if
# needed); the packages and libjpeg-turbo must be there already (one
# scripts/setup.sh or scripts/test.sh before). It prints each round's
# failures (the test names, per build), then one line with the totals, and
# exits non-zero when any test failed. The logs of round N are in
# build/test-logs/stress/round-N/. Everything it started (the busy loops,
# Xvfb, wineservers) ends with it, on Ctrl-C too.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/common.sh"
# shellcheck source=scripts/wine-env.sh
source "$here/wine-env.sh" --no-start
# shellcheck source=scripts/wine-suites.sh
source "$here/wine-suites.sh"
cd "$VELANTO_ROOT"

rounds=${1:-3}
if [[ ! $rounds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bash scripts/stress.sh [ROUNDS]   (default 3)" >&2
    exit 2
fi

prefix="stress-$$"
busy=()
suites=""
started=$SECONDS

# shellcheck disable=SC2317 # called by the trap below
cleanup() {
    set +e
    trap - INT TERM
    [ -z "$suites" ] || _velanto_kill_tree "$suites"
    local pid
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done
    [ -z "$suites" ] || wait "$suites" 2>/dev/null
    velanto_wine_suites_cleanup "$prefix"
}
trap cleanup EXIT
trap 'echo "stress: stopped"; exit 130' INT TERM

if velanto_needs_setup x64 x86 -- Xvfb xrandr python3; then
    echo "stress: the packages or libjpeg-turbo are missing: run scripts/setup.sh (or scripts/test.sh) first" >&2
    exit 1
fi

archs=()
x86_problem=$(wine_env_x86_problem)
for arch in x64 x86; do
    if [ "$arch" = x86 ] && [ -n "$x86_problem" ]; then
        echo "stress: the x86 suites do NOT run on this machine: $x86_problem"
        continue
    fi
    echo "stress: bringing build/$arch up to date"
    if [ ! -f "build/$arch/build.ninja" ]; then
        velanto_configure_cross "$arch" >/dev/null
    fi
    cmake --build "build/$arch" -j "$VELANTO_JOBS" >/dev/null ||
        { echo "stress: build/$arch does not build (cmake --build build/$arch)" >&2; exit 1; }
    archs+=("$arch")
done

cores=$(nproc)
echo "stress: $cores busy loops, one per core; ${#archs[@]} builds, $rounds rounds"
for ((i = 0; i < cores; i++)); do
    sh -c 'while :; do :; done' &
    busy+=($!)
done

logs="$VELANTO_ROOT/build/test-logs/stress"
rm -rf "$logs"
declare -A total
for arch in "${archs[@]}"; do total[$arch]=0; done
for ((round = 1; round <= rounds; round++)); do
    out="$logs/round-$round"
    mkdir -p "$out"
    begin=$SECONDS
    velanto_wine_suites "$out" "$prefix-$round" "${archs[@]}" >"$out/suites.log" 2>&1 &
    suites=$!
    wait "$suites" || true
    suites=""
    echo
    echo "==== round $round of $rounds: $((SECONDS - begin)) s"
    cat "$out"/*.summary
    for arch in "${archs[@]}"; do
        failures=()
        for file in "$out"/*.arch; do
            [ "$(cat "$file")" = "$arch" ] || continue
            while IFS= read -r name; do
                [ -n "$name" ] && failures+=("$name")
            done <"${file%.arch}.failed"
        done
        total[$arch]=$((total[$arch] + ${#failures[@]}))
        if [ ${#failures[@]} = 0 ]; then
            echo "round $round, $arch: no failures"
        else
            echo "round $round, $arch: ${#failures[@]} failed: ${failures[*]}"
        fi
    done
done

line="stress: $rounds rounds in $((SECONDS - started)) s with every core busy;"
failed=0
for arch in "${archs[@]}"; do
    line="$line $arch ${total[$arch]} failed;"
    [ "${total[$arch]}" = 0 ] || failed=1
done
[ -z "$x86_problem" ] || line="$line x86 NOT RUN;"
echo
echo "${line%;}"
exit "$failed"
