#!/usr/bin/env bash
# Proves the README's commands on a machine that holds nothing: a minimal
# Debian 12 root (mmdebstrap, variant minbase: the essential packages and apt,
# from the same apt sources as this machine), a clean clone of the current
# commit inside it, and, as root in a chroot, exactly
#
#   bash scripts/run.sh
#   bash scripts/test.sh
#
# then `bash scripts/screenshots.sh`, which remakes docs/*.png from what
# test.sh built. Prints each command's result and time, keeps their output in
# build/fresh-check/<time>/ (with run.sh's screenshots and the PNGs) and exits
# non-zero if one failed.
#
#   bash scripts/fresh-check.sh [--sudo] [--keep]
#
#   --sudo   runs the commands as the user "velanto", who may use sudo
#            (the root then holds sudo; that is this check's own setup)
#   --keep   leaves the root in /var/tmp for a look afterwards (unmounted)
#
# Runs as root on the host (mount, chroot); installs mmdebstrap if missing.
# Not part of CI: a run builds everything from nothing, 30-60 minutes on two
# cores. Run it before resolving a change to the scripts, the build or the
# tools the tests call.
#
# The bare root is made once per set of apt sources and kept as a tarball,
# /var/tmp/velanto-fresh-root-<hash>.tar; every run unpacks a fresh copy, so
# nothing of an earlier run is left in it. Only committed files go in: what
# the work tree changed is not part of the check.
#
# The chroot shares this machine's network (apt needs it) and so its abstract
# Unix sockets, where Xvfb listens. Its /tmp (where Xvfb's lock files are) is
# its own, but Xvfb -displayfd, which the scripts use, skips every display
# number whose socket is taken, here or on the host: the chroot's Xvfb
# servers and the host's never share a number.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)

suite=bookworm
user=velanto
sudo_mode=0
keep=0
while [ $# -gt 0 ]; do
    case $1 in
    --sudo) sudo_mode=1 ;;
    --keep) keep=1 ;;
    -h | --help) sed -n '2,33p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fresh-check: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done

say() { echo "fresh-check: $*"; }
die() { echo "fresh-check: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || die "needs root (mount, chroot): sudo bash scripts/fresh-check.sh"
commit=$(git -C "$repo" rev-parse HEAD) || die "$repo is no git clone"
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
    say "note: uncommitted changes are not part of the check; it checks $commit"
fi

if ! command -v mmdebstrap >/dev/null; then
    say "installing mmdebstrap (needed by this check only)"
    apt-get update -qq -o DPkg::Lock::Timeout=600
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
        --no-install-recommends mmdebstrap
fi

#--- the bare root, made once --------------------------------------------------

# This machine's apt sources, in either layout; our own deb-src entry stays
# out, as setup.sh must add it on a fresh machine.
host_sources() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -s "$f" ] || continue
        case $(basename "$f") in velanto-deb-src.*) continue ;; esac
        echo "$f"
    done
}
mapfile -t sources < <(host_sources)
[ ${#sources[@]} -gt 0 ] || die "this machine lists no apt sources"

includes=()
[ "$sudo_mode" = 1 ] && includes=(sudo passwd)
key=$( {
    echo "$suite minbase ${includes[*]}"
    cat "${sources[@]}"
} | sha256sum | cut -c1-16)
bare="/var/tmp/velanto-fresh-root-$key.tar"

make_bare_root() {
    local begin=$SECONDS include=()
    [ ${#includes[@]} -eq 0 ] || include=(--include="$(
        IFS=,
        echo "${includes[*]}"
    )")
    say "making the bare root $bare (once for these apt sources)"
    mmdebstrap --variant=minbase --mode=root --format=tar "${include[@]}" "$suite" "$bare.new" "${sources[@]}" ||
        { rm -rf --one-file-system "$bare.new"; return 1; }
    mv "$bare.new" "$bare"
    say "bare root made in $((SECONDS - begin)) s"
}
(
    flock 9
    [ -s "$bare" ] || make_bare_root
) 9>"$bare.lock" || die "could not make the bare root"

#--- this run's root, and the way out ------------------------------------------

work=$(mktemp -d /var/tmp/velanto-fresh-run.XXXXXX)
root="$work/root"
logs="$repo/build/fresh-check/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$root" "$logs"

# Processes whose root directory is this run's root: whatever the commands
# started inside and left running (Xvfb, wineserver, a FUSE file system).
chroot_pids() {
    local link pid
    for link in /proc/[0-9]*/root; do
        [ "$(readlink "$link" 2>/dev/null)" = "$root" ] || continue
        pid=${link#/proc/}
        echo "${pid%/root}"
    done
}

end_chroot_processes() {
    local pids i
    for i in 1 2 3 4 5 6 7 8 9 10; do
        mapfile -t pids < <(chroot_pids)
        [ ${#pids[@]} -eq 0 ] && return 0
        if [ "$i" -lt 6 ]; then kill -TERM "${pids[@]}" 2>/dev/null || true; else kill -KILL "${pids[@]}" 2>/dev/null || true; fi
        sleep 1
    done
}

mounts_below_root() { findmnt -rn -o TARGET | grep -E "^$root(/|$)" | sort -r || true; }

unmount_all() {
    local target pass
    for pass in 1 2 3; do
        while IFS= read -r target; do
            umount "$target" 2>/dev/null || true
        done < <(mounts_below_root)
        [ -z "$(mounts_below_root)" ] && return 0
        sleep 1
    done
    # Held by a process we could not end: detach, so that nothing stays mounted.
    while IFS= read -r target; do
        say "umount -l $target"
        umount -l "$target" || true
    done < <(mounts_below_root)
    [ -z "$(mounts_below_root)" ]
}

command_pid=""
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    [ -z "$command_pid" ] || kill -TERM "$command_pid" 2>/dev/null || true
    end_chroot_processes
    if ! unmount_all; then
        say "could not unmount everything below $root: left it in place" >&2
        exit 1
    fi
    if [ "$keep" = 1 ]; then
        say "the root stays in $root"
    else
        # --one-file-system: never into a mount, should one have come back.
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'say "interrupted"; exit 130' INT TERM

#--- the root, the clone and the mounts ------------------------------------------

begin=$SECONDS
tar -xf "$bare" -C "$root" --numeric-owner
# A fresh machine's name service: the host's resolver.
cat /etc/resolv.conf >"$root/etc/resolv.conf"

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
clone="$home/velanto"
git clone -q --no-checkout "$repo" "$root$clone"
git -C "$root$clone" checkout -q --detach "$commit"
chown -R "$owner" "$root$clone"
say "root ready in $((SECONDS - begin)) s: $root, clone of $commit in $clone"

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
# /dev is bound without its own mounts: /dev/shm gets a tmpfs of the run's.
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"

#--- the commands ------------------------------------------------------------------

results=()
failed=0

# inside NAME SCRIPT: runs `bash scripts/SCRIPT` in the clone as root or as
# the user, with the environment of a fresh login (no DISPLAY: the scripts
# start their own Xvfb), and notes its result and time.
inside() {
    local name=$1 script=$2 begin=$SECONDS status=0
    local environment=(env -i HOME="$home" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
        TERM="${TERM:-dumb}" VELANTO_JOBS="${VELANTO_JOBS:-2}")
    local run=(chroot "$root")
    [ "$sudo_mode" = 1 ] && run+=(runuser -u "$user" --)
    [ "$sudo_mode" = 1 ] && environment+=(USER="$user" LOGNAME="$user")
    echo
    say "==== $name: bash scripts/$script ($([ "$sudo_mode" = 1 ] && echo "as $user, with sudo" || echo "as root"))"
    # In the background, so that INT and TERM reach the trap at once.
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
    say "${results[-1]}"
    return "$status"
}

inside run run.sh || true
# What the user saw: run.sh's screenshots.
cp -r "$root$clone/build/screenshots" "$logs/" 2>/dev/null || true
inside test test.sh || true
inside screenshots screenshots.sh || true
mkdir -p "$logs/docs"
cp "$root$clone"/docs/*.png "$logs/docs/" 2>/dev/null || true

echo
say "==== summary ($([ "$sudo_mode" = 1 ] && echo "as $user, with sudo" || echo "as root"), commit $commit)"
for line in "${results[@]}"; do say "$line"; done
say "test.sh: $(grep '^RESULT:' "$logs/test.log" | tail -n1 || echo 'no RESULT line')"
say "logs, run.sh's screenshots and the PNGs: $logs"
exit "$failed"
