#!/usr/bin/env bash
# The project's test command, on a Debian 12 machine (as root, or with sudo):
#
#   1. scripts/setup.sh: packages (Wine's 32-bit loader included) and
#      libjpeg-turbo for both Windows targets; then the check that every
#      tracked C++ source stands as clang-format writes it;
#   2. build/native (Debug, address and undefined-behaviour sanitizers): the
#      window-free code's unit tests, the checks of scripts/setup.sh and the
#      benchmarks; runs its tests; then build/native-tsan: the suite of the
#      code that runs on worker threads again, under ThreadSanitizer;
#   3. build/x86 (i686) and build/x64 (x86_64) with MinGW-w64: velanto.scr
#      and the Windows test programs;
#   4. every Windows and end-to-end test of each build in a Wine test
#      environment of its own (scripts/wine-env.sh: Xvfb, a fresh prefix,
#      wineserver, keep-alive): build/x64 in a 64-bit prefix, build/x86 in a
#      32-bit one (WINEARCH=win32); the tests labelled two-monitors run in a
#      further environment per build whose display has two monitors;
#   5. the release (tests/release/reproducible_test.sh, signing_test.sh):
#      scripts/package.sh in two clones of this commit at different paths
#      and times gives the same bytes; signed with a throw-away key it
#      verifies and gives back the unsigned bytes without its signatures;
#   6. ends everything it started, prints a summary and exits non-zero if any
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
wine_envs=()
built=()
not_run=0
summary=()
failed=0
started=$SECONDS
outer_tmpdir=${TMPDIR:-/tmp}

finish() {
    local status=$?
    local env
    for env in "${wine_envs[@]}"; do wine_env_stop "$env"; done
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
    if [ "$not_run" != 0 ]; then
        echo "RESULT: every step that ran passed; the x86 Wine tests did NOT run on this machine (see above)"
    else
        echo "RESULT: all steps passed"
    fi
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
        summary+=("$(printf '%-30s FAILED after %d s' "$name" $((SECONDS - begin)))")
        failed=1
        return 1
    fi
    summary+=("$(printf '%-30s %4d s' "$name" $((SECONDS - begin)))")
}

skipped() { summary+=("$(printf '%-30s skipped: %s' "$1" "$2")"); }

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
    summary+=("$(printf '%-30s %4d s  %s' "$name" $((SECONDS - begin)) "${result:-no ctest summary}")")
    if [ "$status" != 0 ]; then
        failed=1
        while IFS= read -r line; do summary+=("    $line"); done \
            < <(sed -n '/The following tests FAILED/,/^$/p' "$logs/$name.log" | grep -v -e '^$' -e '^Errors while' || true)
        [ "${#result}" = 0 ] && summary+=("    ctest ended with status $status; see $logs/$name.log")
    fi
    return 0
}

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

# Every C++ source stands as clang-format writes it (.clang-format).
check_format() {
    local file unformatted=()
    while IFS= read -r file; do
        clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
    done < <(cpp_sources)
    [ ${#unformatted[@]} = 0 ] && return 0
    echo "not formatted (run clang-format -i on them):"
    printf '  %s\n' "${unformatted[@]}"
    return 1
}
step "format check" check_format

if step "native configure" velanto_configure_native &&
    step "native build" cmake --build build/native -j "$VELANTO_JOBS"; then
    tests native-tests --test-dir build/native --timeout 300 -j "$VELANTO_JOBS"
else
    skipped native-tests "the native build failed"
fi

if step "native-tsan configure" velanto_configure_native_tsan &&
    step "native-tsan build" cmake --build build/native-tsan -j "$VELANTO_JOBS" --target thread_tests; then
    # Any report of ThreadSanitizer fails the test (exit code 66). The label
    # threads marks every test of thread_tests (tests/CMakeLists.txt).
    TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
        tests native-tsan-tests --test-dir build/native-tsan -L threads --no-tests=error --timeout 300
else
    skipped native-tsan-tests "the ThreadSanitizer build failed"
fi

# wine_tests ARCH MONITORS: the tests of build/ARCH that need MONITORS
# monitors, in an environment of their own that ends with them.
wine_tests() {
    local arch=$1 monitors=$2 name="$1-tests" options=() filter=(-LE two-monitors)
    [ "$arch" = x86 ] && options+=(--x86)
    if [ "$monitors" = 2 ]; then
        name="$arch-two-monitors"
        options+=(--two-monitors)
        filter=(-L two-monitors --no-tests=error)
    fi
    if [ "$arch" = x86 ] && [ -n "$x86_problem" ]; then
        summary+=("$(printf '%-30s NOT RUN: %s' "$name" "$x86_problem")")
        not_run=1
        return 0
    fi
    local env_name="test-$$-$name"
    wine_envs+=("$env_name")
    if step "$name environment" wine_env_start "${options[@]}" "$env_name"; then
        # The Windows tests share one display (mouse, focus): one at a time.
        VELANTO_WINE_ENV="$VELANTO_WINE_DIR/$env_name" tests "$name" --test-dir "build/$arch" "${filter[@]}" --timeout 180
    else
        skipped "$name" "no Wine environment"
    fi
    wine_env_stop "$env_name"
}

for arch in x64 x86; do
    if step "$arch configure" velanto_configure_cross "$arch" &&
        step "$arch build" cmake --build "build/$arch" -j "$VELANTO_JOBS"; then
        built+=("$arch")
    else
        skipped "$arch-tests" "the $arch build failed"
    fi
done
# The x86 programs need Wine's 32-bit loader, a 32-bit Linux program.
x86_problem=$(wine_env_x86_problem)
for arch in "${built[@]}"; do wine_tests "$arch" 1; done
for arch in "${built[@]}"; do wine_tests "$arch" 2; done

# The release: scripts/package.sh in two clones of this commit must give the
# same bytes, and signed with a throw-away key in the first one it must
# verify and give back the unsigned bytes (tests/release/*.sh). Two full
# release builds in clones under build/release-check, removed when both pass.
release_check="$VELANTO_ROOT/build/release-check"
if git rev-parse --verify HEAD >/dev/null 2>&1; then
    # A Wine environment leaves its TMPDIR, removed when it ended, exported.
    export TMPDIR=$outer_tmpdir
    rm -rf "$release_check"
    if step "release reproducible" bash tests/release/reproducible_test.sh "$release_check/a/velanto" \
        "$release_check/elsewhere/at/another/depth/velanto"; then
        step "release signed" bash tests/release/signing_test.sh "$release_check/a/velanto" &&
            rm -rf "$release_check"
        if [ -n "$x86_problem" ]; then
            summary+=("$(printf '%-30s NOT RUN: %s' "release installer (32-bit)" "$x86_problem")")
            not_run=1
        fi
    else
        skipped "release signed" "the reproducible release failed"
    fi
else
    skipped release "not a git checkout: the release is built from a commit"
fi
