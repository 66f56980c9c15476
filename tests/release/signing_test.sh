#!/usr/bin/env bash
# The release signed with the key of a throw-away certificate authority
# (made here with openssl; its code-signing certificate names "Velanto"):
# scripts/package.sh, then package.sh --sign with the key's password in
# VELANTO_SIGN_PASSWORD, in one clone of the commit checked out here.
#
# - Both velanto.scr (from the zip) and the installer verify against that
#   authority (osslsigncode verify -CAfile), and not against another one;
#   with their signatures removed (osslsigncode remove-signature) the two
#   velanto.scr are the unsigned ones byte for byte; sha256sum -c passes.
# - The uninstaller an installer writes: each installer run silently under
#   Wine, the unsigned one, then the signed one. The uninstaller and the
#   velanto.scr the signed one writes verify, and without their signatures
#   they are what the unsigned one writes; that velanto.scr is the zip's;
#   the files it installs carry the commit's time. The released installer
#   is a 32-bit program, which runs only where this machine runs 32-bit
#   programs (in a 32-bit prefix); everywhere, a 64-bit installer made from
#   installer/velanto.nsi with the release's x64 build, unsigned and signed
#   as package.sh does it (as the x64 build tree makes its own, for the same
#   reason), runs in a 64-bit prefix.
# - A key without a password signs too (scripts/sign.sh).
#
#   bash tests/release/signing_test.sh [CLONE]
#
# CLONE: a clone in which package.sh ran already (tests/release/
# reproducible_test.sh leaves two), so that nothing is built again; without
# it, a clone of its own in build/release-check/signing/velanto, built from
# nothing. No time-stamp server: nothing leaves the machine.
set -uo pipefail

# shellcheck source=tests/release/support.sh
source "$(dirname "${BASH_SOURCE[0]}")/support.sh"
# shellcheck source=scripts/wine-env.sh
source "$release_root/scripts/wine-env.sh" --no-start

clone=${1:-$release_root/build/release-check/signing/velanto}
work=$(mktemp -d)
outer_tmpdir=${TMPDIR:-/tmp}
wine_env=""
cleanup() {
    [ -z "$wine_env" ] || wine_env_stop "$wine_env"
    rm -rf "$work"
}
trap cleanup EXIT

if [ $# = 0 ]; then
    rm -rf "$clone"
    release_clone "$clone" || exit 1
fi

#--- the keys ---------------------------------------------------------------
export VELANTO_SIGN_PASSWORD='a pass phrase with spaces'
# authority NAME: a self-signed certificate authority, $work/NAME.crt, .key.
authority() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$1" -keyout "$work/$1.key" \
        -out "$work/$1.crt" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign 2>/dev/null
}
authority "Velanto Test CA" && authority "Another CA" &&
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Velanto -keyout "$work/velanto.key" \
        -out "$work/velanto.crt" -CA "$work/Velanto Test CA.crt" -CAkey "$work/Velanto Test CA.key" \
        -addext basicConstraints=CA:FALSE -addext keyUsage=critical,digitalSignature \
        -addext extendedKeyUsage=codeSigning 2>/dev/null &&
    openssl pkcs12 -export -inkey "$work/velanto.key" -in "$work/velanto.crt" -out "$work/velanto.p12" \
        -passout env:VELANTO_SIGN_PASSWORD &&
    openssl pkcs12 -export -inkey "$work/velanto.key" -in "$work/velanto.crt" -out "$work/no-password.p12" \
        -passout pass: || {
    echo "FAIL: openssl could not make the keys"
    exit 1
}
ca="$work/Velanto Test CA.crt"

# verifies FILE CA: whether osslsigncode finds FILE signed by a chain to CA.
verifies() { osslsigncode verify -CAfile "$2" -in "$1" >"$work/verify.log" 2>&1; }

# signed_by_us LABEL FILE
signed_by_us() {
    if verifies "$2" "$ca"; then ok "$1 is signed by the test authority"; else
        fail "$1 does not verify against the test authority: $(grep -iE 'error|fail' "$work/verify.log" | head -n3)"
    fi
}

# gives_back LABEL SIGNED UNSIGNED: SIGNED without its signature is UNSIGNED.
gives_back() {
    if ! osslsigncode remove-signature -in "$2" -out "$work/removed" >"$work/remove.log" 2>&1; then
        fail "$1: remove-signature failed: $(cat "$work/remove.log")"
    elif cmp -s "$work/removed" "$3"; then
        ok "$1 without its signature is the unsigned one ($(stat -c %s "$3") bytes)"
    else
        fail "$1 without its signature differs from the unsigned one: $(cmp "$work/removed" "$3" 2>&1);" \
            "$(cmp -l "$work/removed" "$3" 2>/dev/null | wc -l) bytes differ; sizes $(stat -c %s "$work/removed")" \
            "and $(stat -c %s "$3")"
    fi
    rm -f "$work/removed"
}

#--- the release, unsigned and signed ---------------------------------------
release_package "$clone" || exit 1
grep -q 'NOT signed' "$clone.log" || fail "package.sh without --sign does not say that the release is unsigned"
mkdir -p "$work/unsigned/release"
cp -a "$clone/dist/." "$work/unsigned/release/"
cp -p "$clone/build/release-x64/ship/velanto.scr" "$work/unsigned/velanto-x64.scr"

release_package "$clone" --sign "$work/velanto.p12" || exit 1
mkdir -p "$work/signed/release"
cp -a "$clone/dist/." "$work/signed/release/"
cp -p "$clone/build/release-x64/ship/velanto.scr" "$work/signed/velanto-x64.scr"

for kind in unsigned signed; do
    python3 -m zipfile -e "$work/$kind"/release/velanto-*.zip "$work/$kind/zip" || fail "cannot unpack the $kind zip"
done
for arch in x86 x64; do
    signed_by_us "$arch/velanto.scr" "$work/signed/zip/$arch/velanto.scr"
    gives_back "$arch/velanto.scr" "$work/signed/zip/$arch/velanto.scr" "$work/unsigned/zip/$arch/velanto.scr"
done
installer=$(cd "$work/signed/release" && ls velanto-*-setup.exe)
signed_by_us "$installer" "$work/signed/release/$installer"
if verifies "$work/signed/release/$installer" "$work/Another CA.crt"; then
    fail "$installer verifies against another authority too"
else
    ok "$installer does not verify against another authority"
fi
if (cd "$work/signed/release" && sha256sum -c --strict SHA256SUMS >/dev/null); then
    ok "sha256sum -c SHA256SUMS passes for the signed release"
else
    fail "sha256sum -c SHA256SUMS fails for the signed release"
fi

cp "$work/unsigned/zip/x64/velanto.scr" "$work/no-password.scr"
if VELANTO_SIGN_KEY="$work/no-password.p12" VELANTO_SIGN_PASSWORD="" \
    bash "$clone/scripts/sign.sh" "$work/no-password.scr" && verifies "$work/no-password.scr" "$ca"; then
    ok "a key without a password signs too"
else
    fail "scripts/sign.sh could not sign with a key without a password"
fi

#--- what the installers write ------------------------------------------------
commit_time=$(git -C "$clone" log -1 --format=%ct)

# run_installer LABEL INSTALLER OUT: runs INSTALLER silently in the running Wine
# environment and copies what it wrote to OUT: velanto.scr, uninstall.exe,
# LIZENZEN.txt.
run_installer() {
    local code=0 system="$WINEPREFIX/drive_c/windows/system32" folder="$WINEPREFIX/drive_c/Program Files/Velanto"
    "$WINE" "$2" /S </dev/null >"$work/install.log" 2>&1 || code=$?
    if [ "$code" != 0 ]; then
        fail "$1: $2 /S ended with $code: $(cat "$work/install.log")"
        return 1
    fi
    mkdir -p "$3"
    cp -p "$system/velanto.scr" "$folder/uninstall.exe" "$folder/LIZENZEN.txt" "$3/" || {
        fail "$1: the installer did not write velanto.scr, uninstall.exe and LIZENZEN.txt"
        return 1
    }
}

# installed LABEL ARCH UNSIGNED SIGNED: the checks of what the installers
# UNSIGNED and SIGNED of build ARCH write, in a new Wine environment.
installed() {
    local label=$1 arch=$2 out="$work/installed-$2" option=()
    [ "$arch" = x86 ] && option=(--x86)
    wine_env="release-signing-$$-$arch"
    wine_env_start "${option[@]}" "$wine_env" >/dev/null || {
        fail "$label: no Wine environment"
        return
    }
    if run_installer "$label, unsigned" "$3" "$out/unsigned" &&
        run_installer "$label, signed" "$4" "$out/signed"; then
        signed_by_us "$label: its uninstaller" "$out/signed/uninstall.exe"
        gives_back "$label: its uninstaller" "$out/signed/uninstall.exe" "$out/unsigned/uninstall.exe"
        signed_by_us "$label: its velanto.scr" "$out/signed/velanto.scr"
        gives_back "$label: its velanto.scr" "$out/signed/velanto.scr" "$out/unsigned/velanto.scr"
        if cmp -s "$out/unsigned/velanto.scr" "$work/unsigned/zip/$arch/velanto.scr"; then
            ok "$label: the unsigned one's velanto.scr is the zip's $arch/velanto.scr"
        else
            fail "$label: the unsigned one's velanto.scr is not the zip's $arch/velanto.scr"
        fi
        # The installer keeps a file's time in steps of two seconds, as the
        # zip does: an odd commit time comes back a second earlier.
        local file installed
        for file in velanto.scr LIZENZEN.txt; do
            installed=$(stat -c %Y "$out/unsigned/$file")
            if [ "$installed" = "$commit_time" ] || [ "$installed" = "$((commit_time / 2 * 2))" ]; then
                ok "$label: the installed $file carries the commit's time"
            else
                fail "$label: the installed $file carries $(stat -c %y "$out/unsigned/$file"), not the commit's time"
            fi
        done
    fi
    wine_env_stop "$wine_env"
    wine_env=""
    # The environment's TMPDIR, exported by wine_env_start, is gone with it.
    export TMPDIR=$outer_tmpdir
}

# installer_x64 OUT VELANTO_SCR [-DSIGN=...]: the 64-bit installer of
# VELANTO_SCR as package.sh makes the released one.
installer_x64() {
    local version
    version=$(sed -n 's/^velanto-\(.*\)-setup\.exe$/\1/p' <<<"$installer")
    makensis -V2 -INPUTCHARSET UTF8 -DTARGET=amd64-unicode -DVERSION="$version" -DOUTFILE="$1" \
        -DICON="$clone/resources/velanto.ico" -DSCR_X64="$2" -DNOTICES="$clone/build/LIZENZEN.txt" \
        -DSIGN_READY="$clone/scripts/pe_sign_ready.py" "${@:3}" "$clone/installer/velanto.nsi"
}
if installer_x64 "$work/unsigned/setup-x64.exe" "$work/unsigned/velanto-x64.scr" &&
    VELANTO_SIGN_KEY="$work/velanto.p12" installer_x64 "$work/signed/setup-x64.exe" "$work/signed/velanto-x64.scr" \
        -DSIGN="$clone/scripts/sign.sh"; then
    installed "a 64-bit installer signed as the release" x64 "$work/unsigned/setup-x64.exe" \
        "$work/signed/setup-x64.exe"
else
    fail "makensis could not make the 64-bit installers"
fi

problem=$(wine_env_x86_problem)
if [ -z "$problem" ]; then
    installed "$installer" x86 "$work/unsigned/release/$installer" "$work/signed/release/$installer"
else
    echo "NOT RUN: $installer under Wine: $problem"
fi

if [ "$release_failures" != 0 ]; then
    echo "$release_failures check(s) of the signed release failed (the clone: $clone)"
    exit 1
fi
echo "the signed release verifies, and without its signatures it is the unsigned one"
