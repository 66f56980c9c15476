#!/usr/bin/env bash
# Signs one Windows program in place with Authenticode (SHA-256), through
# osslsigncode:
#
#   VELANTO_SIGN_KEY=KEY.p12 [VELANTO_SIGN_PASSWORD=...] \
#   [VELANTO_SIGN_TIMESTAMP=URL] bash scripts/sign.sh FILE
#
# KEY.p12 holds the code-signing certificate and its key; VELANTO_SIGN_PASSWORD
# its password (unset or empty: none). A password goes to osslsigncode through
# a file that only this user can read, removed afterwards, so that it stands
# on no command line (osslsigncode reads no empty password from a file: an
# empty one is given as -pass ""). URL names an RFC 3161 time-stamp server,
# which keeps the signature valid after the certificate expires; without it
# the signature carries no time stamp and nothing leaves the machine.
#
# The settings come from the environment because makensis runs this script
# too (!uninstfinalize, !finalize in installer/velanto.nsi, for the
# uninstaller and the installer): it passes its environment on unchanged, but
# turns every backslash of the command line into a slash.
# scripts/package.sh --sign sets them and calls it for both velanto.scr.
#
# The signature is appended to the file: osslsigncode remove-signature gives
# back the bytes it was given.
set -euo pipefail

if [ $# != 1 ] || [ -z "${VELANTO_SIGN_KEY:-}" ]; then
    echo "sign: expected FILE, with the key in VELANTO_SIGN_KEY; got '$*'" >&2
    exit 2
fi
file=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
password=(-pass "")
if [ -n "${VELANTO_SIGN_PASSWORD:-}" ]; then
    (umask 077 && printf '%s' "$VELANTO_SIGN_PASSWORD" >"$work/password")
    password=(-readpass "$work/password")
fi
timestamp=()
[ -z "${VELANTO_SIGN_TIMESTAMP:-}" ] || timestamp=(-ts "$VELANTO_SIGN_TIMESTAMP")
if ! osslsigncode sign -pkcs12 "$VELANTO_SIGN_KEY" "${password[@]}" -h sha256 -n Velanto "${timestamp[@]}" \
    -in "$file" -out "$work/signed" >"$work/log" 2>&1; then
    echo "sign: osslsigncode could not sign $file:" >&2
    cat "$work/log" >&2
    exit 1
fi
# Written over, not moved: the file keeps its place, name and permissions.
cat "$work/signed" >"$file"
