# shellcheck shell=bash
# The Wine suites of the Windows builds, run in several test environments at
# once (sourced by scripts/test.sh and scripts/stress.sh; needs common.sh and
# wine-env.sh --no-start first).
#
#   velanto_wine_suites OUT PREFIX ARCH...
#
# For each built ARCH (x64, x86) it lists the tests of build/ARCH (ctest
# --show-only=json-v1) and splits them into jobs, each run by one ctest in a
# Wine environment of its own (scripts/wine-env.sh: its own Xvfb, prefix and
# wineserver), named PREFIX-<job>:
#
#   ARCH-tests-KofN   the usual tests (ctest -LE 'two-monitors|high-dpi'),
#                     split into N shards, each given its set by number
#                     (ctest -I); every test that needs or makes a fixture
#                     (the slow drive a FUSE file system mounts in
#                     build/ARCH/slow-drive) stays in the shard of the
#                     others of that fixture, so that no two mount it;
#   ARCH-two-monitors the tests labelled two-monitors, on a display with two
#                     monitors (ctest -L two-monitors);
#   ARCH-high-dpi     the tests labelled high-dpi, in an environment whose
#                     system DPI is 192 from its start (wine-env.sh --dpi).
#
# The shards are balanced by the times of the last run (ctest's
# Testing/Temporary/CTestCostData.txt); VELANTO_WINE_ENVS environments run
# at once (default: half the cores, at least 4: the suites wait far more
# than they compute), the longest jobs first. Within an environment the
# tests run one at a time (they share its mouse and focus).
#
# Results in the folder OUT: for each job (in the order of the summary)
# NN.summary, its summary lines; NN.failed, the names of its failed tests
# (one a line; "NAME (environment)" when its environment did not start);
# NN.arch. Logs: OUT/logs/<job>.log (scripts/test.sh points OUT/logs at
# build/test-logs). Returns non-zero when any job failed.

# velanto_wine_envs: how many Wine environments run at once.
velanto_wine_envs() {
    local cores
    cores=$(nproc)
    local envs=$((cores / 2))
    [ "$envs" -ge 4 ] || envs=4
    echo "${VELANTO_WINE_ENVS:-$envs}"
}

# _velanto_kill_tree PID: ends process PID and everything it started.
_velanto_kill_tree() {
    local pid=$1 child
    kill -STOP "$pid" 2>/dev/null || return 0
    for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do _velanto_kill_tree "$child"; done
    kill -TERM "$pid" 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true
}

# velanto_wine_suites_cleanup PREFIX: ends the environments PREFIX-* and
# unmounts a slow drive that a stopped run left in a build tree.
velanto_wine_suites_cleanup() {
    local dir mount process
    for dir in "$VELANTO_WINE_DIR/$1"-*/; do
        [ -d "$dir" ] && wine_env_stop "$(basename "$dir")"
    done
    # Wine's services detach from whoever started them: those of an
    # environment stopped while it started outlive its server. They are
    # known by their prefix.
    for process in /proc/[0-9]*; do
        grep -qz "^WINEPREFIX=$VELANTO_WINE_DIR/$1-" "$process/environ" 2>/dev/null &&
            kill -KILL "${process#/proc/}" 2>/dev/null
    done
    while IFS= read -r mount; do
        umount -l "$mount" 2>/dev/null || fusermount -uz "$mount" 2>/dev/null || true
    done < <(findmnt -rn -o TARGET 2>/dev/null | grep -F "$VELANTO_ROOT/build/" | grep -F /slow-drive/ || true)
    return 0
}

# _velanto_plan ENVS ARCH:JSON:COSTS...: the jobs, one a line, longest first:
# ARCH KIND NAME COST TESTS (TESTS: the ctest numbers, comma-separated, for
# shards; "-" for the labelled jobs; "none" for a high-dpi job without tests).
_velanto_plan() {
    python3 - "$@" <<'EOF'
import json, math, sys

envs = int(sys.argv[1])
builds = []
for arg in sys.argv[2:]:
    arch, listing, costs = arg.split(":", 2)
    with open(listing) as f:
        tests = json.load(f).get("tests", [])
    known = {}
    try:
        with open(costs) as f:
            for line in f:
                if line.strip() == "---":
                    break
                parts = line.split()
                if len(parts) == 3:
                    known[parts[0]] = float(parts[2])
    except OSError:
        pass
    builds.append((arch, tests, known))

def props(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}

jobs = []  # (cost, arch, kind, tests)
usual = []  # (arch, groups): groups are (cost, [numbers])
for arch, tests, known in builds:
    default = sorted(known.values())[len(known) // 2] if known else 3.0
    labelled = {"two-monitors": [], "high-dpi": []}
    fixtures = {}  # fixture name -> group index
    groups = []
    for number, test in enumerate(tests, 1):
        p = props(test)
        labels = p.get("LABELS", [])
        cost = max(known.get(test["name"], default), 0.5)
        label = next((l for l in ("two-monitors", "high-dpi") if l in labels), None)
        if label:
            labelled[label].append(cost)
            continue
        names = [n for key in ("FIXTURES_REQUIRED", "FIXTURES_SETUP", "FIXTURES_CLEANUP")
                 for n in p.get(key, [])]
        joined = sorted({fixtures[n] for n in names if n in fixtures})
        if joined:
            # A test of several fixtures joins their groups into one.
            index = joined[0]
            for other in joined[1:]:
                groups[index][0] += groups[other][0]
                groups[index][1] += groups[other][1]
                groups[other] = [0, []]
                for n, g in fixtures.items():
                    if g == other:
                        fixtures[n] = index
            groups[index][0] += cost
            groups[index][1].append(number)
        else:
            index = len(groups)
            groups.append([cost, [number]])
        for n in names:
            fixtures[n] = index
    usual.append((arch, [g for g in groups if g[1]]))
    for label, costs in labelled.items():
        if costs or label == "high-dpi":
            jobs.append((sum(costs), arch, label, "-" if costs else "none"))

# Each build's usual tests get shards in proportion to their time, so that
# all jobs together fill the environments about evenly.
total = sum(j[0] for j in jobs) + sum(g[0] for _, groups in usual for g in groups)
share = max(total / max(envs, 1), 1.0)
for arch, groups in usual:
    cost = sum(g[0] for g in groups)
    if not groups:
        continue
    count = max(1, min(len(groups), round(cost / share)))
    shards = [[0.0, []] for _ in range(count)]
    for group_cost, numbers in sorted(groups, key=lambda g: -g[0]):
        shard = min(shards, key=lambda s: s[0])
        shard[0] += group_cost
        shard[1] += numbers
    for k, (shard_cost, numbers) in enumerate(shards, 1):
        jobs.append((shard_cost, arch, "tests-%dof%d" % (k, count), ",".join(map(str, sorted(numbers)))))

for cost, arch, kind, numbers in sorted(jobs, key=lambda j: -j[0]):
    print(arch, kind, "%s-%s" % (arch, kind), int(math.ceil(cost)), numbers)
EOF
}

# _velanto_ctest_summary LOG: ctest's result lines of LOG, on one line.
_velanto_ctest_summary() {
    grep -E 'tests passed|Total Test time|No tests were found' "$1" | paste -sd ';' - || true
}

# _velanto_wine_job OUT PREFIX ORDER ARCH KIND NAME COST TESTS: one job in an
# environment of its own (the one the listing left running for the first
# shard), ended with it.
_velanto_wine_job() {
    local out=$1 prefix=$2 order=$3 arch=$4 kind=$5 name=$6 tests=$8
    local begin=$SECONDS log options=() filter=() status=0
    # The logs' folder by its real path (test.sh links it into OUT).
    log="$(cd "$out/logs" && pwd -P)/$name.log"
    local base="$out/$order"
    echo "$arch" >"$base.arch"
    : >"$base.failed"
    [ "$arch" = x86 ] && options+=(--x86)
    case $kind in
    two-monitors)
        options+=(--two-monitors)
        filter=(-L two-monitors --no-tests=error)
        ;;
    high-dpi)
        options+=(--dpi 192)
        filter=(-L high-dpi --no-tests=error)
        if [ "$tests" = none ]; then
            # The suite of the tests labelled high-dpi may not be in this
            # tree yet; once its program is built, it must have tests.
            if [ -f "$VELANTO_ROOT/build/$arch/tests/e2e_high_dpi_tests.exe" ]; then
                printf '%-30s FAILED: e2e_high_dpi_tests is built but no test is labelled high-dpi\n' "$name" \
                    >"$base.summary"
                echo "$name (no tests labelled high-dpi)" >"$base.failed"
                return 1
            fi
            printf '%-30s none: no tests labelled high-dpi in this build\n' "$name" >"$base.summary"
            return 0
        fi
        ;;
    *) filter=(-LE 'two-monitors|high-dpi' -I "0,0,0,$tests") ;;
    esac
    local env_name="$prefix-$name"
    case $kind in tests-1of*) env_name="$prefix-$arch-list" ;; esac
    # A start that fails (on a machine too busy for Wine to come up in time)
    # is tried once more before the job counts as failed.
    if ! wine_env_start "${options[@]}" "$env_name" >"$log" 2>&1 &&
        ! { wine_env_stop "$env_name" && echo "==== its environment once more" &&
            wine_env_start "${options[@]}" "$env_name"; } >>"$log" 2>&1; then
        printf '%-30s FAILED: its Wine environment did not start (%s)\n' "$name" "$log" >"$base.summary"
        echo "$name (environment)" >"$base.failed"
        wine_env_stop "$env_name"
        return 1
    fi
    {
        echo "==== $name in $env_name: ctest ${filter[*]}"
        VELANTO_WINE_ENV="$VELANTO_WINE_DIR/$env_name" \
            ctest --test-dir "$VELANTO_ROOT/build/$arch" --output-on-failure --timeout 180 "${filter[@]}" ||
            status=$?
    } >>"$log" 2>&1
    wine_env_stop "$env_name"
    local result
    result=$(_velanto_ctest_summary "$log")
    printf '%-30s %4d s  %s\n' "$name" $((SECONDS - begin)) "${result:-no ctest summary}" >"$base.summary"
    [ "$status" = 0 ] && return 0
    sed -n '/The following tests FAILED/,/^$/p' "$log" | grep -v -e '^$' -e '^Errors while' -e 'tests FAILED' |
        sed 's/^[[:space:]]*[0-9]* - \(.*\) ([^()]*)$/\1/' >"$base.failed" || true
    sed 's/^/    /' "$base.failed" >>"$base.summary"
    if [ ! -s "$base.failed" ]; then
        echo "    ctest ended with status $status; see $log" >>"$base.summary"
        echo "$name (ctest status $status)" >"$base.failed"
    fi
    return 1
}

# _velanto_wine_list OUT PREFIX ARCH: the tests of build/ARCH as ctest lists
# them (OUT/ARCH.json). The listing runs the test programs (their tests are
# found when ctest starts), so it needs an environment: that one is left
# running for the first shard.
_velanto_wine_list() {
    local out=$1 prefix=$2 arch=$3 options=()
    [ "$arch" = x86 ] && options+=(--x86)
    local env_name="$prefix-$arch-list" log="$out/logs/$arch-list.log"
    if ! wine_env_start "${options[@]}" "$env_name" >"$log" 2>&1 &&
        ! { wine_env_stop "$env_name" && echo "==== its environment once more" &&
            wine_env_start "${options[@]}" "$env_name"; } >>"$log" 2>&1; then
        return 1
    fi
    VELANTO_WINE_ENV="$VELANTO_WINE_DIR/$env_name" \
        ctest --test-dir "$VELANTO_ROOT/build/$arch" --show-only=json-v1 >"$out/$arch.json" 2>>"$log"
}

# A subshell of its own: it waits for any of its jobs (wait -n), and the
# caller's other background work must not be among them.
velanto_wine_suites() (
    local out=$1 prefix=$2 arch
    shift 2
    mkdir -p "$out/logs"
    local listed=() pids=() order=0
    for arch in "$@"; do
        _velanto_wine_list "$out" "$prefix" "$arch" &
        pids+=($!)
    done
    local i failed=0
    for i in "${!pids[@]}"; do
        arch=${*:i+1:1}
        if wait "${pids[$i]}"; then
            listed+=("$arch:$out/$arch.json:$VELANTO_ROOT/build/$arch/Testing/Temporary/CTestCostData.txt")
        else
            order=$((order + 1))
            printf '%-30s FAILED: its tests could not be listed (%s)\n' "$arch-tests" "$out/logs/$arch-list.log" \
                >"$out/$(printf %02d $order).summary"
            echo "$arch" >"$out/$(printf %02d $order).arch"
            echo "$arch-tests (listing)" >"$out/$(printf %02d $order).failed"
            wine_env_stop "$prefix-$arch-list"
            failed=1
        fi
    done
    [ ${#listed[@]} -gt 0 ] || return 1
    local envs plan
    envs=$(velanto_wine_envs)
    plan=$(_velanto_plan "$envs" "${listed[@]}") || return 1
    echo "wine suites: $(wc -l <<<"$plan") jobs in $envs environments at once"
    # The jobs in the order of the summary (by build, then by name), each
    # started when an environment is free, the longest first.
    local sorted line running=0
    sorted=$(sort -k3,3V <<<"$plan")
    declare -A orders
    while read -r line; do
        order=$((order + 1))
        orders[$(cut -d' ' -f3 <<<"$line")]=$(printf %02d $order)
    done <<<"$sorted"
    local job_arch kind name cost tests
    while read -r job_arch kind name cost tests; do
        while [ "$running" -ge "$envs" ]; do
            wait -n || failed=1
            running=$((running - 1))
        done
        echo "wine suites: $name started (expected: about $cost s)"
        _velanto_wine_job "$out" "$prefix" "${orders[$name]}" "$job_arch" "$kind" "$name" "$cost" "$tests" &
        running=$((running + 1))
    done <<<"$plan"
    while [ "$running" -gt 0 ]; do
        wait -n || failed=1
        running=$((running - 1))
    done
    # The listing's environment of a build whose usual tests are none.
    for arch in "$@"; do wine_env_stop "$prefix-$arch-list"; done
    return "$failed"
)
