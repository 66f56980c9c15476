# shellcheck shell=bash
# Shared by the release's shell tests (sourced): their failures and clones.

release_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
release_failures=0

fail() {
    echo "FAIL: $*"
    release_failures=$((release_failures + 1))
}

ok() { echo "ok: $*"; }

# release_clone DIR: the commit checked out in release_root, cloned into DIR
# (which must not exist), with libjpeg-turbo's source package of
# build/deps/src beside it, so that its build needs no network; nothing built.
release_clone() {
    local commit
    commit=$(git -C "$release_root" rev-parse --verify HEAD) || return 1
    if [ -e "$1" ]; then
        echo "release_clone: $1 exists already" >&2
        return 1
    fi
    git clone --quiet --no-checkout "$release_root" "$1" &&
        git -C "$1" checkout --quiet --detach "$commit" &&
        mkdir -p "$1/build/deps" &&
        { [ ! -d "$release_root/build/deps/src" ] || cp -a "$release_root/build/deps/src" "$1/build/deps/"; }
}

# release_package DIR [OPTIONS...]: scripts/package.sh in clone DIR, its
# output in DIR.log (the last lines shown when it fails). No
# SOURCE_DATE_EPOCH from outside: the time is the commit's.
release_package() {
    local dir=$1 begin=$SECONDS status=0
    shift
    (cd "$dir" && env -u SOURCE_DATE_EPOCH bash scripts/package.sh "$@") >"$dir.log" 2>&1 || status=$?
    echo "package.sh${*:+ $*} in $dir: $((SECONDS - begin)) s, exit status $status"
    if [ "$status" != 0 ]; then
        tail -n 30 "$dir.log"
        return 1
    fi
}
