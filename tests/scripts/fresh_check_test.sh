#!/usr/bin/env bash
# Checks of scripts/fresh-check.sh that need neither the network nor a
# Debian root: which apt source files name the bare root and when its name
# changes; and, as root (mount), the way out of a run: everything mounted
# below the run's folder is unmounted, one held busy by a process too, and
# nothing is removed through a mount.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
holder=""
cleanup() {
    [ -z "$holder" ] || kill "$holder" 2>/dev/null
    # Whatever a failed check left mounted goes first: rm must not reach into it.
    findmnt -rn -o TARGET | grep -F "$work/" | sort -r | xargs -r umount -l 2>/dev/null
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# shellcheck source=scripts/fresh-check.sh
source "$root/scripts/fresh-check.sh"

#--- the apt sources the bare root is made from -------------------------------
apt="$work/apt"
mkdir -p "$apt/sources.list.d"
printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\n' \
    >"$apt/sources.list.d/debian.sources"
echo 'deb http://mirror.example/debian bookworm main' >"$apt/sources.list.d/extra.list"
printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\n' \
    >"$apt/sources.list.d/velanto-deb-src.sources"
echo 'deb http://old.example/debian bookworm main' >"$apt/sources.list.d/off.list.disabled"
: >"$apt/sources.list"
got=$(apt_source_files "$apt" | sed "s|^$apt/||" | paste -sd ' ' -)
want="sources.list.d/extra.list sources.list.d/debian.sources"
if [ "$got" = "$want" ]; then
    ok "sources: both layouts read; setup.sh's deb-src entry, empty and disabled files left out"
else
    fail "sources: read '$got' instead of '$want'"
fi

key=$(bare_root_key "$apt")
# Each row: what changes, and whether the bare root's name must change.
check_key() {
    local label=$1 expect=$2 got
    shift 2
    got=$(bare_root_key "$apt" "$@")
    if { [ "$expect" = same ] && [ "$got" = "$key" ]; } || { [ "$expect" = new ] && [ "$got" != "$key" ]; }; then
        ok "bare root name: $label"
    else
        fail "bare root name: $label: expected a $expect name, got $got (first: $key)"
    fi
}
check_key "the same sources name the same root" same
check_key "packages added (--sudo) name another" new sudo passwd
echo 'deb http://mirror.example/debian bookworm main contrib' >"$apt/sources.list.d/extra.list"
check_key "a changed source names another" new
echo 'deb http://mirror.example/debian bookworm main' >"$apt/sources.list.d/extra.list"
echo 'deb-src http://deb.debian.org/debian bookworm main' >"$apt/sources.list.d/velanto-deb-src.list"
check_key "setup.sh's deb-src entry changes nothing" same

#--- the way out of a run ------------------------------------------------------
if [ "$(id -u)" != 0 ]; then
    echo "skipped: the checks of unmounting need root (mount)"
else
    # A run's folder as the check leaves it: tmpfs mounts at root/tmp and
    # root/dev/shm, one inside root/tmp (a FUSE file system a test left), and
    # root/dev bound to a folder of the host whose file must survive.
    run="$work/run"
    host_dev="$work/host-dev"
    mkdir -p "$run/root/tmp" "$run/root/dev" "$host_dev"
    echo keep >"$host_dev/node"
    mount --bind "$host_dev" "$run/root/dev"
    mkdir -p "$run/root/dev/shm"
    mount -t tmpfs tmpfs "$run/root/dev/shm"
    mount -t tmpfs tmpfs "$run/root/tmp"
    mkdir -p "$run/root/tmp/fuse"
    mount -t tmpfs tmpfs "$run/root/tmp/fuse"
    # A process outside the root working in the deepest mount keeps it busy.
    (cd "$run/root/tmp/fuse" && exec sleep 600) &
    holder=$!
    # Busy only once the holder works there: until then a plain umount does.
    for ((i = 0; i < 100; i++)); do
        [ "$(readlink "/proc/$holder/cwd")" = "$run/root/tmp/fuse" ] && break
        sleep 0.1
    done
    [ "$(readlink "/proc/$holder/cwd")" = "$run/root/tmp/fuse" ] ||
        fail "the holder did not reach $run/root/tmp/fuse within 10 s"
    mounted=$(mounts_below "$run" | sed "s|^$run/||" | paste -sd ' ' -)
    [ "$mounted" = "root/tmp/fuse root/tmp root/dev/shm root/dev" ] ||
        fail "mounts_below: '$mounted' (the deepest first expected)"
    out=$(leave_root "$run" 0 2>&1) || fail "leave_root failed: $out"
    left=$(findmnt -rn -o TARGET | grep -F "$run" || true)
    [ -z "$left" ] && ok "leave_root: nothing stays mounted, a busy mount detached" ||
        fail "leave_root: still mounted: $left"
    grep -q "umount -l $run/root/tmp/fuse" <<<"$out" ||
        fail "leave_root did not say what it detached: '$out'; the holder: $(ps -o pid=,stat=,etime= -p "$holder" ||
            echo gone), working in $(readlink "/proc/$holder/cwd")"
    [ ! -e "$run" ] && ok "leave_root: the run's folder is removed" || fail "leave_root: $run is still there"
    [ "$(cat "$host_dev/node" 2>/dev/null)" = keep ] && ok "leave_root: nothing removed through a bound folder" ||
        fail "leave_root: the host's file behind the bind mount is gone"
    kill "$holder" 2>/dev/null
    holder=""
fi

if [ "$failures" != 0 ]; then
    echo "$failures check(s) of scripts/fresh-check.sh failed"
    exit 1
fi
echo "all checks of scripts/fresh-check.sh passed"
