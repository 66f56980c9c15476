#!/usr/bin/env bash
# Proves the README's commands (run.sh, test.sh, screenshots.sh) on a machine
# that holds nothing: a minimal Debian 12 root, run in a chroot. What it does
# and its options: fresh_usage below (bash scripts/fresh-check.sh --help).
#
# The chroot shares this machine's network (apt needs it) and so its abstract
# Unix sockets, where Xvfb listens first. Its /tmp, with Xvfb's socket files,
# is its own, but Xvfb -displayfd, which the scripts use, skips every display
# number whose abstract socket is taken, here or on the host: the chroot's
# Xvfb servers and the host's never share a number.
#
# Sourced (tests/scripts/fresh_check_test.sh), it only defines its functions.

fresh_usage() {
    cat <<'EOF'
Proves the README's commands on a machine that holds nothing: a minimal
Debian 12 root (mmdebstrap, variant minbase: the essential packages and apt,
from the same apt sources as this machine), a clean clone of the current
commit inside it, and, as root in a chroot, exactly

  bash scripts/run.sh
  bash scripts/test.sh

then `bash scripts/screenshots.sh`, which remakes docs/*.png from what
test.sh built. Prints each command's result and time, keeps their output in
build/fresh-check/<time>/ (with run.sh's screenshots and the PNGs) and exits
non-zero if one failed.

  bash scripts/fresh-check.sh [--sudo] [--keep]

  --sudo   runs the commands as the user "velanto", who may use sudo
           (the root then holds sudo; that is this check's own setup)
  --keep   leaves the root in /var/tmp for a look afterwards (unmounted)

Runs as root on the host (mount, chroot); installs mmdebstrap if missing.
Not part of CI: a run builds everything from nothing, 30-60 minutes on two
cores. Run it before resolving a change to the scripts, the build or the
tools the tests call.

The bare root is made once per set of apt sources and kept as a tarball,
/var/tmp/velanto-fresh-root-<hash>.tar; every run unpacks a fresh copy, so
nothing of an earlier run is left in it. Only committed files go in: what
the work tree changed is not part of the check. On every way out (failure,
Ctrl-C, TERM) the processes left in the root are ended, everything mounted
below it is unmounted (lazily as the last resort) and the copy is removed.
EOF
}

fresh_say() { echo "fresh-check: $*"; }
fresh_die() {
    echo "fresh-check: $*" >&2
    exit 1
}

# apt_source_files APT_DIR: the files that list the apt sources of APT_DIR
# (normally /etc/apt), in either layout; setup.sh's deb-src entry stays out,
# as setup.sh must add it on a fresh machine.
apt_source_files() {
    local f
    for f in "$1/sources.list" "$1"/sources.list.d/*.list "$1"/sources.list.d/*.sources; do
        [ -s "$f" ] || continue
        case $(basename "$f") in velanto-deb-src.*) continue ;; esac
        echo "$f"
    done
}

# bare_root_key APT_DIR [PACKAGE...]: names the bare root made from APT_DIR's
# sources with these packages added: it changes with either.
bare_root_key() {
    local apt_dir=$1 files
    shift
    mapfile -t files < <(apt_source_files "$apt_dir")
    {
        echo "bookworm minbase $*"
        for f in "${files[@]}"; do
            echo "== $(basename "$f")"
            cat "$f"
        done
    } | sha256sum | cut -c1-16
}

# chroot_pids ROOT: the processes whose root directory is ROOT, i.e. what the
# commands started inside and left running (Xvfb, wineserver, a FUSE file
# system).
chroot_pids() {
    local link pid
    for link in /proc/[0-9]*/root; do
        [ "$(readlink "$link" 2>/dev/null)" = "$1" ] || continue
        pid=${link#/proc/}
        echo "${pid%/root}"
    done
}

# end_chroot_processes ROOT: TERM, then KILL, for up to 10 s.
end_chroot_processes() {
    local pids i
    for ((i = 0; i < 10; i++)); do
        mapfile -t pids < <(chroot_pids "$1")
        [ ${#pids[@]} -eq 0 ] && return 0
        if [ "$i" -lt 5 ]; then kill -TERM "${pids[@]}" 2>/dev/null || true; else kill -KILL "${pids[@]}" 2>/dev/null || true; fi
        sleep 1
    done
}

# mounts_below DIR: every mount point at or below DIR, the deepest first.
mounts_below() { findmnt -rn -o TARGET | awk -v d="$1" 'index($0, d "/") == 1 || $0 == d' | sort -r; }

# unmount_below DIR: unmounts everything at or below DIR; what stays busy is
# detached (umount -l), so that nothing stays mounted. Fails only if
# something is still mounted after that.
unmount_below() {
    local target _
    for _ in 1 2 3; do
        while IFS= read -r target; do
            umount "$target" 2>/dev/null || true
        done < <(mounts_below "$1")
        [ -z "$(mounts_below "$1")" ] && return 0
        sleep 1
    done
    while IFS= read -r target; do
        fresh_say "still busy, detached: umount -l $target" >&2
        umount -l "$target" || true
    done < <(mounts_below "$1")
    [ -z "$(mounts_below "$1")" ]
}

# leave_root WORK KEEP: the way out of a run whose root is WORK/root: ends
# its processes, unmounts, and removes WORK unless KEEP is 1. Never removes
# anything while something is mounted below WORK.
leave_root() {
    local work=$1 keep=$2
    [ -d "$work" ] || return 0
    end_chroot_processes "$work/root"
    if ! unmount_below "$work"; then
        fresh_say "could not unmount everything below $work: left it in place" >&2
        return 1
    fi
    if [ "$keep" = 1 ]; then
        fresh_say "the root stays in $work/root"
    else
        # --one-file-system: never into a mount, should one have come back.
        rm -rf --one-file-system "$work"
    fi
}

# make_bare_root TARBALL APT_DIR [PACKAGE...]: the minimal root, made once.
make_bare_root() {
    local bare=$1 apt_dir=$2 begin=$SECONDS sources include=()
    shift 2
    mapfile -t sources < <(apt_source_files "$apt_dir")
    [ ${#sources[@]} -gt 0 ] || fresh_die "$apt_dir lists no apt sources"
    [ $# -eq 0 ] || include=(--include="$(
        IFS=,
        echo "$*"
    )")
    fresh_say "making the bare root $bare (once for these apt sources)"
    mmdebstrap --variant=minbase --mode=root --format=tar "${include[@]}" bookworm "$bare.new" "${sources[@]}" ||
        { rm -rf --one-file-system "$bare.new"; return 1; }
    mv "$bare.new" "$bare"
    fresh_say "bare root made in $((SECONDS - begin)) s"
}

#--- the check ---------------------------------------------------------------------

fresh_check_main() {
    local repo sudo_mode=0 keep=0 user=velanto
    repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    while [ $# -gt 0 ]; do
        case $1 in
        --sudo) sudo_mode=1 ;;
        --keep) keep=1 ;;
        -h | --help) fresh_usage; return 0 ;;
        *) echo "fresh-check: unknown option $1 (see --help)" >&2; return 2 ;;
        esac
        shift
    done

    [ "$(id -u)" = 0 ] || fresh_die "needs root (mount, chroot): sudo bash scripts/fresh-check.sh"
    local commit
    commit=$(git -C "$repo" rev-parse HEAD) || fresh_die "$repo is no git clone"
    if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
        fresh_say "note: uncommitted changes are not part of the check; it checks $commit"
    fi
    if ! command -v mmdebstrap >/dev/null; then
        fresh_say "installing mmdebstrap (needed by this check only)"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
            --no-install-recommends mmdebstrap
    fi

    local includes=() bare
    [ "$sudo_mode" = 1 ] && includes=(sudo passwd)
    bare="/var/tmp/velanto-fresh-root-$(bare_root_key /etc/apt "${includes[@]}").tar"
    (
        flock 9
        [ -s "$bare" ] || make_bare_root "$bare" /etc/apt "${includes[@]}"
    ) 9>"$bare.lock" || fresh_die "could not make the bare root"

    # This run's root, and the way out of it.
    work=$(mktemp -d /var/tmp/velanto-fresh-run.XXXXXX)
    fresh_keep=$keep
    trap 'status=$?; trap - EXIT INT TERM; [ -z "$command_pid" ] || kill "$command_pid" 2>/dev/null; leave_root "$work" "$fresh_keep" || status=1; exit "$status"' EXIT
    trap 'fresh_say "interrupted"; exit 130' INT TERM
    local root="$work/root" logs who="as root"
    logs="$repo/build/fresh-check/$(date +%Y%m%d-%H%M%S)"
    if [ "$sudo_mode" = 1 ]; then
        logs+=-sudo
        who="as $user, with sudo"
    fi
    mkdir -p "$root" "$logs"

    local begin=$SECONDS home owner
    tar -xf "$bare" -C "$root" --numeric-owner
    # A fresh machine's name service: the host's resolver, and its own name
    # (which sudo looks up).
    cat /etc/resolv.conf >"$root/etc/resolv.conf"
    cat /etc/hosts >"$root/etc/hosts"
    if [ "$sudo_mode" = 1 ]; then
        chroot "$root" useradd --create-home --shell /bin/bash "$user"
        echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
        chmod 0440 "$root/etc/sudoers.d/$user"
        home=/home/$user
        owner=$(chroot "$root" id -u "$user"):$(chroot "$root" id -g "$user")
    else
        home=/root
        owner=0:0
    fi
    local clone="$home/velanto"
    git clone -q --no-checkout "$repo" "$root$clone"
    git -C "$root$clone" checkout -q --detach "$commit"
    chown -R "$owner" "$root$clone"
    fresh_say "root ready in $((SECONDS - begin)) s: $root, clone of $commit in $clone"

    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    # /dev is bound without its own mounts: /dev/shm gets a tmpfs of the run's.
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"

    local results=() failed=0
    # inside NAME SCRIPT: `bash scripts/SCRIPT` in the clone with the
    # environment of a fresh login (no DISPLAY: the scripts start their own
    # Xvfb); notes its result and time.
    inside() {
        local name=$1 script=$2 begin=$SECONDS status=0
        local run=(chroot "$root") environment=(env -i HOME="$home" TERM="${TERM:-dumb}"
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin VELANTO_JOBS="${VELANTO_JOBS:-2}")
        [ "$sudo_mode" = 1 ] && run+=(runuser -u "$user" --) && environment+=(USER="$user" LOGNAME="$user")
        echo
        fresh_say "==== $name: bash scripts/$script ($who)"
        # In the background, so that INT and TERM reach the trap at once. The
        # inner shell expands its own $1 and $2.
        # shellcheck disable=SC2016
        "${run[@]}" "${environment[@]}" bash -c 'cd "$1" && exec bash "scripts/$2"' - "$clone" "$script" \
            </dev/null > >(tee "$logs/$name.log") 2>&1 &
        command_pid=$!
        wait "$command_pid" || status=$?
        command_pid=""
        local took=$((SECONDS - begin))
        if [ "$status" = 0 ]; then
            results+=("$(printf '%-12s passed in %5d s' "$name" "$took")")
        else
            results+=("$(printf '%-12s FAILED after %5d s (exit %d)' "$name" "$took" "$status")")
            failed=1
        fi
        fresh_say "${results[-1]}"
    }

    inside run run.sh
    # What the user saw: run.sh's screenshots.
    cp -r "$root$clone/build/screenshots" "$logs/" 2>/dev/null || true
    inside test test.sh
    inside screenshots screenshots.sh
    mkdir -p "$logs/docs"
    cp "$root$clone"/docs/*.png "$logs/docs/" 2>/dev/null || true

    echo
    fresh_say "==== summary ($who, commit $commit)"
    local line
    for line in "${results[@]}"; do fresh_say "$line"; done
    fresh_say "test.sh: $(grep '^RESULT:' "$logs/test.log" | tail -n1 || echo 'no RESULT line')"
    fresh_say "logs, run.sh's screenshots and the PNGs: $logs"
    return "$failed"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    work=""
    command_pid=""
    fresh_check_main "$@"
fi
