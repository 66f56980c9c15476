#!/usr/bin/env bash
# Builds the release of Velanto into dist/:
#
#   dist/velanto-<version>-setup.exe   the installer (both builds; it picks
#                                      the one that fits the Windows it runs on)
#   dist/velanto-<version>.zip         x86/velanto.scr, x64/velanto.scr,
#                                      LIESMICH.txt and LIZENZEN.txt
#   dist/SHA256SUMS                    the SHA-256 of both, as sha256sum -c
#                                      reads them
#
#   bash scripts/package.sh [--sign KEY.p12 [--timestamp URL]]
#
# LIZENZEN.txt, the licence notices of what the linker put into the two
# builds (scripts/notices.py, from their link maps), goes into both.
#
# Both targets are built optimised (Release, with debugging information) in
# build/release-x86 and build/release-x64 without the test suites. What ships
# is a stripped copy, build/release-<arch>/ship/velanto.scr; its debugging
# information stays beside it as velanto.scr.debug (not shipped; the .scr
# names it in its .gnu_debuglink section, so gdb finds it). The linker's
# output stays as it is, so that a second run strips it again. Installs what
# is missing through scripts/setup.sh.
#
# The same commit gives the same bytes, in any folder and at any time: the
# build maps its folders out and the linker writes no time (CMakeLists.txt),
# objcopy keeps the header's time, and every time the zip and the installer
# store is the commit's (SOURCE_DATE_EPOCH when set, else the commit's time
# from git). The .debug files are identical too.
#
# Every Windows program of the release (both velanto.scr, the uninstaller,
# the installer) is padded and given its PE checksum
# (scripts/pe_sign_ready.py), signed or not: then a signature adds only
# itself, and osslsigncode remove-signature takes it off without a trace.
#
# --sign KEY.p12 signs both velanto.scr, the uninstaller and the installer
# (scripts/sign.sh; the key's password in VELANTO_SIGN_PASSWORD, empty
# allowed) before the zip is made; --timestamp URL adds an RFC 3161 time
# stamp from that server. Without --sign the release is unsigned. A signed
# velanto.scr or uninstaller with its signature removed (osslsigncode
# remove-signature) is the unsigned one byte for byte; the signed installer
# is not, as it carries the signed files.
#
# Sourced (tests/release/notices_test.py), it only defines its functions.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/common.sh"

max_scr_bytes=$((2 * 1024 * 1024))

say() { echo "package: $*" >&2; }

# build ARCH: build/release-ARCH/ship/velanto.scr, stripped, and its
# velanto.scr.debug beside it.
build() {
    local arch=$1 dir="build/release-$1" triple
    triple=$(velanto_triple "$arch")
    say "building $dir"
    velanto_configure_release "$arch" >/dev/null
    cmake --build "$dir" --target velanto -j "$VELANTO_JOBS"
    if ! "$triple-objdump" -h "$dir/velanto.scr" | grep -q '\.debug_info'; then
        say "$dir/velanto.scr has no debugging information; remove it and run again"
        exit 1
    fi
    local scr="$dir/ship/velanto.scr"
    rm -rf "$dir/ship"
    mkdir -p "$dir/ship"
    # -p: objcopy would write the clock's time into the PE header otherwise.
    "$triple-objcopy" -p --only-keep-debug "$dir/velanto.scr" "$scr.debug"
    "$triple-objcopy" -p --strip-all "$dir/velanto.scr" "$scr"
    (cd "$dir/ship" && "$triple-objcopy" -p --add-gnu-debuglink=velanto.scr.debug velanto.scr)
    python3 "$here/pe_sign_ready.py" "$scr"
    local size
    size=$(stat -c %s "$scr")
    if [ "$size" -gt "$max_scr_bytes" ]; then
        say "$scr has $size bytes, more than the $max_scr_bytes allowed"
        exit 1
    fi
    say "$scr: $size bytes (debugging information: $(stat -c %s "$scr.debug") bytes in $scr.debug)"
}

# make_zip ZIP VERSION NOTICES SCR_X86 SCR_X64 TIME: the zip, with
# LIESMICH.txt and the notices NOTICES (as notices.py wrote it) at its top,
# every entry dated TIME (seconds since 1970) and in a fixed order
# (scripts/zip_tree.py). LIESMICH.txt as Windows' editor reads it
# everywhere: UTF-8 with a byte-order mark, CRLF line ends.
make_zip() {
    local zip=$1 version=$2 notices=$3 seconds=$6 stage
    stage=$(mktemp -d)
    mkdir -p "$stage/x86" "$stage/x64"
    cp "$4" "$stage/x86/velanto.scr"
    cp "$5" "$stage/x64/velanto.scr"
    cp "$notices" "$stage/LIZENZEN.txt"
    {
        printf '\xEF\xBB\xBF'
        sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$VELANTO_ROOT/installer/LIESMICH.txt"
    } >"$stage/LIESMICH.txt"
    local status=0
    python3 "$VELANTO_ROOT/scripts/zip_tree.py" --time "$seconds" "$stage" "$zip" || status=$?
    rm -rf "$stage"
    return $status
}

# source_time: the time the release's files carry, in seconds since 1970:
# SOURCE_DATE_EPOCH when set (as reproducible-builds.org defines it), else
# the time of the commit checked out.
source_time() {
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        if ! [[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]]; then
            say "SOURCE_DATE_EPOCH is no number of seconds: $SOURCE_DATE_EPOCH"
            return 1
        fi
        echo "$SOURCE_DATE_EPOCH"
    elif ! git -C "$VELANTO_ROOT" log -1 --format=%ct 2>/dev/null; then
        say "no git commit to take the time from: set SOURCE_DATE_EPOCH"
        return 1
    fi
}

# write_checksums FOLDER: FOLDER/SHA256SUMS, the SHA-256 of every other file
# in FOLDER, by name, as sha256sum -c reads it.
write_checksums() {
    local names=()
    mapfile -t names < <(cd "$1" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort)
    (cd "$1" && sha256sum -- "${names[@]}") >"$1/SHA256SUMS.new"
    mv "$1/SHA256SUMS.new" "$1/SHA256SUMS"
}

usage() {
    say "usage: bash scripts/package.sh [--sign KEY.p12 [--timestamp URL]]"
    say "  (the key's password in the environment variable VELANTO_SIGN_PASSWORD; empty allowed)"
    exit 2
}

if [ "${BASH_SOURCE[0]}" != "$0" ]; then return 0; fi
set -euo pipefail

sign_key="" timestamp=""
while [ $# -gt 0 ]; do
    case $1 in
    --sign)
        [ $# -ge 2 ] || usage
        [ -r "$2" ] || { say "cannot read the key $2"; exit 2; }
        sign_key=$(realpath "$2")
        shift 2
        ;;
    --timestamp)
        [ $# -ge 2 ] || usage
        timestamp=$2
        shift 2
        ;;
    *) usage ;;
    esac
done
if [ -n "$timestamp" ] && [ -z "$sign_key" ]; then
    say "--timestamp needs --sign"
    exit 2
fi
cd "$VELANTO_ROOT"

if velanto_needs_setup x86 x64 -- makensis osslsigncode; then
    say "installing what is missing (scripts/setup.sh)"
    bash "$here/setup.sh"
fi

version=$(velanto_version)
[ -n "$version" ] || { say "no version in CMakeLists.txt"; exit 1; }
release_time=$(source_time)
say "the files' time: $(date -u -d "@$release_time" '+%Y-%m-%d %H:%M:%S UTC') ($release_time)"
if [ -n "$(git status --porcelain 2>/dev/null)" ]; then
    say "the tree differs from its commit $(git rev-parse --short HEAD): this release is not that commit's"
fi

if [ -n "$sign_key" ]; then
    # For scripts/sign.sh, here and where makensis runs it.
    export VELANTO_SIGN_KEY=$sign_key VELANTO_SIGN_TIMESTAMP=$timestamp
fi

for arch in x86 x64; do
    build "$arch"
    if [ -n "$sign_key" ]; then
        say "signing build/release-$arch/ship/velanto.scr"
        bash "$here/sign.sh" "build/release-$arch/ship/velanto.scr"
    fi
done

rm -rf dist
mkdir -p dist
notices=build/LIZENZEN.txt
say "writing $notices"
python3 "$here/notices.py" --map build/release-x86/velanto.map --map build/release-x64/velanto.map \
    --jpeg-source "$(velanto_jpeg_source)" --out "$notices"

# makensis stores each file's time, which the installer gives the file it
# writes: the commit's, not the build's.
touch -d "@$release_time" build/release-x86/ship/velanto.scr build/release-x64/ship/velanto.scr "$notices"
installer="dist/velanto-$version-setup.exe"
say "making $installer"
nsis=(-V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DOUTFILE="$VELANTO_ROOT/$installer"
    -DICON="$VELANTO_ROOT/resources/velanto.ico"
    -DSCR_X86="$VELANTO_ROOT/build/release-x86/ship/velanto.scr"
    -DSCR_X64="$VELANTO_ROOT/build/release-x64/ship/velanto.scr"
    -DNOTICES="$VELANTO_ROOT/$notices" -DSIGN_READY="$here/pe_sign_ready.py")
[ -z "$sign_key" ] || nsis+=(-DSIGN="$here/sign.sh")
makensis "${nsis[@]}" installer/velanto.nsi

zip="dist/velanto-$version.zip"
say "making $zip"
make_zip "$VELANTO_ROOT/$zip" "$version" "$notices" build/release-x86/ship/velanto.scr \
    build/release-x64/ship/velanto.scr "$release_time"

write_checksums dist

echo
ls -l dist build/release-x86/ship build/release-x64/ship
echo
if [ -n "$sign_key" ]; then
    say "signed with $(basename "$sign_key"): both velanto.scr, the uninstaller and the installer"
else
    say "the release is NOT signed (sign it with --sign KEY.p12)"
fi
