#!/usr/bin/env bash
# The project's test command, on a Debian 12 machine (as root, or with sudo):
#
#   1. scripts/setup.sh: packages (Wine's 32-bit loader included) and
#      libjpeg-turbo for both Windows targets;
#   2. at once, each in the background with a log of its own:
#      - the check that every tracked C++ source stands as clang-format
#        writes it;
#      - build/native (Debug, address and undefined-behaviour sanitizers):
#        the window-free code's unit tests, the checks of scripts/setup.sh
#        and the benchmarks; then its tests;
#      - build/native-tsan: the suite of the code that runs on worker
#        threads again, under ThreadSanitizer;
#      - build/x86 (i686) and build/x64 (x86_64) with MinGW-w64: velanto.scr
#        and the Windows test programs;
#      - the release (tests/release/reproducible_test.sh, signing_test.sh):
#        scripts/package.sh in two clones of this commit at different paths
#        and times gives the same bytes; signed with a throw-away key it
#        verifies and gives back the unsigned bytes without its signatures;
#   3. once both Windows builds are made, their Wine suites
#      (scripts/wine-suites.sh): in several Wine test environments at once
#      (scripts/wine-env.sh: Xvfb, a fresh prefix, wineserver, keep-alive),
#      build/x64 in 64-bit prefixes, build/x86 in 32-bit ones; each build's
#      usual tests split into shards, its tests labelled two-monitors on a
#      display with two monitors, those labelled high-dpi at 192 dpi;
#   4. ends everything it started, prints a summary (one line per step and
#      per Wine environment) and the total time, and exits non-zero if any
#      step or test failed.
#
# A failing step skips only what depends on it (a failing x86 build does not
# keep the x64 tests from running). Logs: build/test-logs/ (a step's output,
# each Wine job's ctest). Build jobs: VELANTO_JOBS (default: the cores),
# shared by the builds that run at once; Wine environments at once:
# VELANTO_WINE_ENVS (default: half the cores, at least 4).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/common.sh"
# shellcheck source=scripts/wine-env.sh
source "$here/wine-env.sh" --no-start
# shellcheck source=scripts/wine-suites.sh
source "$here/wine-suites.sh"
cd "$VELANTO_ROOT"

logs="$VELANTO_ROOT/build/test-logs"
# What the steps in the background tell the end of the run: NN-NAME.summary
# (their summary lines), failed (there when anything failed), not-run.
state=$(mktemp -d)
prefix="test-$$"
tasks=()
started=$SECONDS
# Four builds run at once: each takes half the jobs. The release check,
# the longest step (two release builds one after the other), takes them all.
build_jobs=$(((VELANTO_JOBS + 1) / 2))
[ "$build_jobs" -ge 2 ] || build_jobs=2

finish() {
    local status=$? pid
    # Whatever fails here, the end must still come.
    set +e
    trap - INT TERM
    for pid in "${tasks[@]}"; do _velanto_kill_tree "$pid"; done
    velanto_wine_suites_cleanup "$prefix"
    for pid in "${tasks[@]}"; do wait "$pid" 2>/dev/null || true; done
    echo
    echo "==== summary"
    cat "$state"/*.summary 2>/dev/null || true
    echo "total: $((SECONDS - started)) s"
    local failed=0 not_run=0
    [ -e "$state/failed" ] && failed=1
    [ -e "$state/not-run" ] && not_run=1
    rm -rf "$state"
    if [ "$status" != 0 ] || [ "$failed" != 0 ]; then
        echo "RESULT: FAILED"
        [ "$status" != 0 ] && exit "$status"
        exit 1
    fi
    if [ "$not_run" != 0 ]; then
        echo "RESULT: every step that ran passed; the x86 Wine tests did NOT run on this machine (see above)"
    else
        echo "RESULT: all steps passed"
    fi
}
trap finish EXIT
trap 'exit 130' INT TERM

# The summary file of the steps that follow; each task has its own, named
# by its place in the summary.
summary_file="$state/00-setup.summary"
# shellcheck disable=SC2059 # say FORMAT ARGS...: printf into it
say() { printf "$@" >>"$summary_file"; }

# step NAME COMMAND...: runs one step; on failure notes it and returns 1.
step() {
    local name=$1 begin=$SECONDS
    shift
    echo
    echo "==== $name"
    if ! "$@"; then
        say '%-30s FAILED after %d s\n' "$name" $((SECONDS - begin))
        : >"$state/failed"
        return 1
    fi
    say '%-30s %4d s\n' "$name" $((SECONDS - begin))
}

skipped() { say '%-30s skipped: %s\n' "$1" "$2"; }

# tests NAME CTEST-ARGS...: runs ctest, keeps its log and its summary lines.
tests() {
    local name=$1 begin=$SECONDS status=0
    shift
    echo
    echo "==== $name"
    ctest --output-on-failure "$@" >"$logs/$name.log" 2>&1 || status=$?
    cat "$logs/$name.log"
    local result
    result=$(_velanto_ctest_summary "$logs/$name.log")
    say '%-30s %4d s  %s\n' "$name" $((SECONDS - begin)) "${result:-no ctest summary}"
    if [ "$status" != 0 ]; then
        : >"$state/failed"
        sed -n '/The following tests FAILED/,/^$/p' "$logs/$name.log" | grep -v -e '^$' -e '^Errors while' |
            sed 's/^/    /' >>"$summary_file" || true
        [ "${#result}" = 0 ] && say '    ctest ended with status %s; see %s\n' "$status" "$logs/$name.log"
    fi
    return 0
}

# task ORDER NAME FUNCTION...: runs FUNCTION in the background, its output
# into build/test-logs/NAME.log; its summary lines come at place ORDER.
task() {
    local order=$1 name=$2
    shift 2
    echo "==== started: $name (log: $logs/$name.log)"
    (
        summary_file="$state/$order-$name.summary"
        trap - EXIT
        begin=$SECONDS
        if "$@" >"$logs/$name.log" 2>&1; then
            echo "==== done: $name, $((SECONDS - begin)) s"
        else
            : >"$state/failed"
            echo "==== FAILED: $name after $((SECONDS - begin)) s; the end of $logs/$name.log:"
            tail -n 30 "$logs/$name.log" | sed 's/^/    /'
        fi
    ) &
    tasks+=($!)
}

mkdir -p "$logs"
# The logs of the last run go: its shards may have been others.
find "$logs" -maxdepth 1 -name '*.log' -delete
step setup bash scripts/setup.sh || exit 1

# The C++ sources: the tracked ones, or outside a git checkout (a copy
# without git) every one outside build/.
cpp_sources() {
    if git rev-parse --git-dir >/dev/null 2>&1; then
        git ls-files '*.cpp' '*.h'
    else
        find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort
    fi
}

# Every C++ source stands as clang-format writes it (.clang-format); the
# files are checked on all build jobs at once.
check_format() {
    local unformatted file
    # shellcheck disable=SC2016 # the sh -c program's own "$f"
    unformatted=$(cpp_sources | tr '\n' '\0' | xargs -0 -r -n 4 -P "$build_jobs" sh -c \
        'for f; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' check | sort)
    [ -z "$unformatted" ] && return 0
    echo "not formatted (run clang-format -i on them):"
    while IFS= read -r file; do echo "  $file"; done <<<"$unformatted"
    return 1
}
format_task() { step "format check" check_format; }

native_task() {
    if step "native configure" velanto_configure_native &&
        step "native build" cmake --build build/native -j "$build_jobs"; then
        tests native-tests --test-dir build/native --timeout 300 -j "$build_jobs"
    else
        skipped native-tests "the native build failed"
        return 1
    fi
}

native_tsan_task() {
    if step "native-tsan configure" velanto_configure_native_tsan &&
        step "native-tsan build" cmake --build build/native-tsan -j "$build_jobs" --target thread_tests; then
        # Any report of ThreadSanitizer fails the test (exit code 66). The label
        # threads marks every test of thread_tests (tests/CMakeLists.txt).
        TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
            tests native-tsan-tests --test-dir build/native-tsan -L threads --no-tests=error --timeout 300
    else
        skipped native-tsan-tests "the ThreadSanitizer build failed"
        return 1
    fi
}

# cross_task ARCH: build/ARCH; build/ARCH.built tells the Wine step it is made.
cross_task() {
    rm -f "$state/$1.built"
    if step "$1 configure" velanto_configure_cross "$1" &&
        step "$1 build" cmake --build "build/$1" -j "$build_jobs"; then
        : >"$state/$1.built"
    else
        skipped "$1-tests" "the $1 build failed"
        return 1
    fi
}

# The release: scripts/package.sh in two clones of this commit must give the
# same bytes, and signed with a throw-away key in the first one it must
# verify and give back the unsigned bytes (tests/release/*.sh). Two full
# release builds in clones under build/release-check, removed when both pass.
release_task() {
    local release_check="$VELANTO_ROOT/build/release-check"
    rm -rf "$release_check"
    if step "release reproducible" bash tests/release/reproducible_test.sh "$release_check/a/velanto" \
        "$release_check/elsewhere/at/another/depth/velanto"; then
        step "release signed" bash tests/release/signing_test.sh "$release_check/a/velanto" &&
            rm -rf "$release_check"
        if [ -n "$x86_problem" ]; then
            say '%-30s NOT RUN: %s\n' "release installer (32-bit)" "$x86_problem"
            : >"$state/not-run"
        fi
    else
        skipped "release signed" "the reproducible release failed"
        return 1
    fi
}

# The x86 programs need Wine's 32-bit loader, a 32-bit Linux program.
x86_problem=$(wine_env_x86_problem)

task 01 "format-check" format_task
task 02 native native_task
task 03 native-tsan native_tsan_task
task 04 x64 cross_task x64
task 05 x86 cross_task x86
if git rev-parse --verify HEAD >/dev/null 2>&1; then
    task 90 release release_task
else
    summary_file="$state/90-release.summary"
    skipped release "not a git checkout: the release is built from a commit"
fi

# The Wine suites, once the Windows builds they run are made.
wait "${tasks[3]}" "${tasks[4]}" || true
summary_file="$state/50-wine.summary"
built=()
for arch in x64 x86; do
    [ -e "$state/$arch.built" ] || continue
    if [ "$arch" = x86 ] && [ -n "$x86_problem" ]; then
        say '%-30s NOT RUN: %s\n' "x86-tests" "$x86_problem"
        : >"$state/not-run"
        continue
    fi
    built+=("$arch")
done
if [ ${#built[@]} -gt 0 ]; then
    echo
    echo "==== the Wine suites of ${built[*]}"
    wine_begin=$SECONDS
    wine_out="$state/wine"
    mkdir -p "$wine_out"
    ln -s "$logs" "$wine_out/logs"
    velanto_wine_suites "$wine_out" "$prefix" "${built[@]}" || : >"$state/failed"
    for file in "$wine_out"/*.summary; do
        [ -e "$file" ] && cat "$file" >>"$state/50-wine.summary"
    done
    say '%-30s %4d s\n' "wine suites (all)" $((SECONDS - wine_begin))
    grep -h . "$wine_out"/*.failed >/dev/null 2>&1 && : >"$state/failed"
fi

for pid in "${tasks[@]}"; do wait "$pid" || true; done
tasks=()
