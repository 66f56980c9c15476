#!/usr/bin/env bash
# Checks of the parallel Wine runs that need neither Wine nor a display:
# how scripts/wine-suites.sh splits a build's tests into shards (from a
# listing as ctest --show-only=json-v1 writes it), and that
# `scripts/wine-env.sh stop NAME` ends that environment and no other (in a
# copy of the script, on stand-in environments whose processes are sleeps).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
sleepers=()
cleanup() {
    local pid
    for pid in "${sleepers[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# shellcheck source=scripts/common.sh
source "$root/scripts/common.sh"
# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh" --no-start
# shellcheck source=scripts/wine-suites.sh
source "$root/scripts/wine-suites.sh"

#--- the shards ----------------------------------------------------------------
# listing FILE: a build's tests as ctest lists them: 40 of 2 s, the slow
# drive's mount, five tests that need it (20 s each) and its unmount, two
# two-monitor tests and, with a third argument, two high-dpi ones.
listing() {
    python3 - "$@" <<'EOF'
import json, sys
tests = [{"name": "Unit.Case%d" % i, "properties": [{"name": "RESOURCE_LOCK", "value": ["display"]}]}
         for i in range(40)]
tests.insert(10, {"name": "SlowDrive.Mount", "properties": [{"name": "FIXTURES_SETUP", "value": ["slow_drive"]}]})
for i in range(5):
    tests.insert(20 + i, {"name": "SlowStorage.Case%d" % i,
                          "properties": [{"name": "FIXTURES_REQUIRED", "value": ["slow_drive"]}]})
tests.append({"name": "SlowDrive.Unmount", "properties": [{"name": "FIXTURES_CLEANUP", "value": ["slow_drive"]}]})
tests.append({"name": "TwoMonitors.A", "properties": [{"name": "LABELS", "value": ["two-monitors"]}]})
tests.append({"name": "TwoMonitors.B", "properties": [{"name": "LABELS", "value": ["two-monitors"]}]})
if len(sys.argv) > 2:
    tests.append({"name": "HighDpi.A", "properties": [{"name": "LABELS", "value": ["high-dpi", "x"]}]})
    tests.append({"name": "HighDpi.B", "properties": [{"name": "LABELS", "value": ["high-dpi"]}]})
json.dump({"kind": "ctestInfo", "tests": tests}, open(sys.argv[1], "w"))
costs = open(sys.argv[1] + ".costs", "w")
for t in tests:
    costs.write("%s 1 %s\n" % (t["name"], 20 if t["name"].startswith("SlowStorage") else 2))
costs.write("---\n")
EOF
}
listing "$work/x64.json"
listing "$work/x86.json" with-high-dpi

# check_plan ENVS: the plan for both builds with ENVS environments, checked
# by the program $check below.
check_plan() {
    local envs=$1 plan
    plan=$(_velanto_plan "$envs" "x64:$work/x64.json:$work/x64.json.costs" "x86:$work/x86.json:$work/x86.json.costs") ||
        { fail "$envs environments: the plan failed"; return; }
    python3 -c "$check" "$envs" "$work" <<<"$plan" || fail "$envs environments: see above; the plan was:"$'\n'"$plan"
}
check='
import json, sys
envs, work = int(sys.argv[1]), sys.argv[2]
jobs = [line.split() for line in sys.stdin.read().splitlines()]
problems = []
costs = [int(j[3]) for j in jobs]
if costs != sorted(costs, reverse=True):
    problems.append("the jobs do not come longest first")
for arch in ("x64", "x86"):
    tests = json.load(open("%s/%s.json" % (work, arch)))["tests"]
    names = {i: t["name"] for i, t in enumerate(tests, 1)}
    shards = [j for j in jobs if j[0] == arch and j[1].startswith("tests-")]
    counts = {int(j[1].split("of")[1]) for j in shards}
    if len(counts) != 1 or len(shards) != counts.pop():
        problems.append("%s: shards named %s" % (arch, [j[1] for j in shards]))
    seen = [int(n) for j in shards for n in j[4].split(",")]
    usual = [i for i, n in names.items() if not n.startswith(("TwoMonitors", "HighDpi"))]
    if sorted(seen) != usual:
        problems.append("%s: the shards hold %s, not each usual test once" % (arch, sorted(seen)))
    drive = [j[1] for j in shards if any(names[int(n)].startswith(("SlowDrive", "SlowStorage"))
                                         for n in j[4].split(","))]
    if len(drive) != 1:
        problems.append("%s: the slow drive is mounted in %d shards: %s" % (arch, len(drive), drive))
    labelled = {j[1]: j[4] for j in jobs if j[0] == arch and not j[1].startswith("tests-")}
    want = {"two-monitors": "-", "high-dpi": "-" if arch == "x86" else "none"}
    if labelled != want:
        problems.append("%s: the labelled jobs are %s, not %s" % (arch, labelled, want))
    if envs >= 8 and len(shards) < 2:
        problems.append("%s: one shard with %d environments" % (arch, envs))
    longest = max(int(j[3]) for j in shards)
    if envs >= 8 and longest > 110:
        problems.append("%s: a shard of %d s beside the slow drive of 100 s" % (arch, longest))
for p in problems:
    print("   ", p)
sys.exit(1 if problems else 0)
'
for envs in 1 4 8 16; do
    check_plan "$envs" && ok "plan with $envs environments: each test once, the slow drive in one shard, balanced"
done

#--- stop NAME -----------------------------------------------------------------
copy="$work/copy"
mkdir -p "$copy/scripts"
cp "$root/scripts/wine-env.sh" "$copy/scripts/"
# fake_env NAME: a stand-in environment whose server and display are sleeps.
fake_env() {
    local dir="$copy/build/wine/$1" f
    mkdir -p "$dir"
    echo "export VELANTO_WINE_ARCH=x64" >"$dir/env"
    for f in wineserver xvfb; do
        sleep 300 &
        sleepers+=($!)
        echo $! >"$dir/$f.pid"
    done
}
fake_env shell
fake_env other
shell_server=$(cat "$copy/build/wine/shell/wineserver.pid")
other_server=$(cat "$copy/build/wine/other/wineserver.pid")
bash "$copy/scripts/wine-env.sh" stop other
if [ -d "$copy/build/wine/other" ] || kill -0 "$other_server" 2>/dev/null; then
    fail "stop other: the environment 'other' still runs"
elif [ ! -d "$copy/build/wine/shell" ] || ! kill -0 "$shell_server" 2>/dev/null; then
    fail "stop other: it stopped the default environment 'shell'"
else
    ok "stop NAME ends that environment and leaves the default one running"
fi
if bash "$copy/scripts/wine-env.sh" status other >/dev/null; then
    fail "status other: says it runs after its stop"
fi
bash "$copy/scripts/wine-env.sh" stop
if [ -d "$copy/build/wine/shell" ]; then
    fail "stop without a name: 'shell' is still there"
else
    ok "stop without a name ends 'shell'"
fi

#--- --dpi ----------------------------------------------------------------------
for bad in "" 0 x 1.5 -96; do
    if (_wine_env_options --dpi "$bad" 2>/dev/null); then fail "--dpi '$bad' is taken"; fi
done
_wine_env_options --x86 --dpi 192 name
read_back="$_wine_env_dpi $_wine_env_arch ${_wine_env_args[*]}"
_wine_env_options --dpi=144
read_back="$read_back; $_wine_env_dpi"
if [ "$read_back" = "192 x86 name; 144" ]; then
    ok "--dpi N and --dpi=N are read; a bad N refused"
else
    fail "--dpi: read '$read_back'"
fi

if [ "$failures" != 0 ]; then
    echo "$failures check(s) of scripts/wine-suites.sh and wine-env.sh failed"
    exit 1
fi
echo "all checks of scripts/wine-suites.sh and wine-env.sh passed"
