#!/usr/bin/env bash
# Checks of scripts/setup.sh that need no network and change nothing on the
# machine: the deb-src entry on both apt source layouts (in a temporary apt
# folder), and that a run as a user with sudo takes every privileged step
# through sudo (with stand-ins for id, sudo, dpkg and apt-get).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect_file NAME PATH EXPECTED: PATH holds exactly EXPECTED.
expect_file() {
    local got
    if [ ! -f "$2" ]; then
        fail "$1: $2 was not written; the folder holds: $(cd "$(dirname "$2")" && ls)"
        return
    fi
    got=$(cat "$2")
    if [ "$got" != "$3" ]; then
        fail "$1: $2 holds"$'\n'"$got"$'\n'"instead of"$'\n'"$3"
    else
        echo "ok: $1"
    fi
}

# In a subshell: setup.sh's functions. The apt folders here are the test's
# own: as_root runs directly, also for a user (that it goes through sudo
# otherwise is checked below, with stand-ins).
run_write() { (source "$root/scripts/setup.sh" && as_root() { "$@"; } && write_deb_src "$1"); }

#--- deb822, as cloud and container images have it ---------------------------
apt="$work/deb822"
mkdir -p "$apt/sources.list.d"
cat >"$apt/sources.list.d/debian.sources" <<'EOF'
Types: deb
# a comment inside the stanza
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://example.org/off
Suites: bookworm
Components: main
Enabled: no
EOF
out=$(run_write "$apt") || fail "deb822: write_deb_src failed"
[ "$out" = "$apt/sources.list.d/velanto-deb-src.sources" ] || fail "deb822: reported '$out' as written"
expect_file "deb822: a deb-src stanza for each enabled stanza" "$apt/sources.list.d/velanto-deb-src.sources" \
    "Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
[ ! -e "$apt/sources.list.d/velanto-deb-src.list" ] || fail "deb822: a one-line file was written too"
out=$(run_write "$apt") || fail "deb822, again: write_deb_src failed"
[ -z "$out" ] && echo "ok: deb822: a second run writes nothing" || fail "deb822, again: wrote '$out'"

#--- one-line format, as the regular installer leaves it ---------------------
apt="$work/classic"
mkdir -p "$apt"
cat >"$apt/sources.list" <<'EOF'
#deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm contrib main
deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm contrib main

deb http://deb.debian.org/debian/ bookworm main non-free-firmware
# deb-src http://deb.debian.org/debian/ bookworm main non-free-firmware

deb http://security.debian.org/debian-security bookworm-security main non-free-firmware
deb http://deb.debian.org/debian/ bookworm main non-free-firmware
EOF
# No sources.list.d at all at first: the file's folder is created.
out=$(run_write "$apt") || fail "one-line: write_deb_src failed"
expect_file "one-line: deb-src lines for the network mirrors, once each" "$apt/sources.list.d/velanto-deb-src.list" \
    "deb-src http://deb.debian.org/debian/ bookworm main non-free-firmware
deb-src http://security.debian.org/debian-security bookworm-security main non-free-firmware"
[ ! -e "$apt/sources.list.d/velanto-deb-src.sources" ] || fail "one-line: a deb822 file was written too"

# A further .list with options; the machine's own entries only change ours.
cat >"$apt/sources.list.d/extra.list" <<'EOF'
deb [arch=amd64 signed-by=/usr/share/keyrings/x.gpg] http://mirror.example/debian bookworm-updates main
EOF
run_write "$apt" >/dev/null || fail "one-line with .list: write_deb_src failed"
expect_file "one-line: sources.list.d/*.list read, options kept" "$apt/sources.list.d/velanto-deb-src.list" \
    "deb-src http://deb.debian.org/debian/ bookworm main non-free-firmware
deb-src http://security.debian.org/debian-security bookworm-security main non-free-firmware
deb-src [arch=amd64 signed-by=/usr/share/keyrings/x.gpg] http://mirror.example/debian bookworm-updates main"

#--- already there, or nothing to copy ----------------------------------------
apt="$work/has-src"
mkdir -p "$apt"
printf 'deb http://deb.debian.org/debian bookworm main\ndeb-src http://deb.debian.org/debian bookworm main\n' \
    >"$apt/sources.list"
out=$(run_write "$apt") || fail "active deb-src: write_deb_src failed"
if [ -z "$out" ] && [ ! -e "$apt/sources.list.d" ]; then echo "ok: an active deb-src entry is left as it is"; else
    fail "active deb-src: wrote '$out'"
fi

apt="$work/dvd-only"
mkdir -p "$apt"
echo 'deb cdrom:[Debian GNU/Linux 12]/ bookworm main' >"$apt/sources.list"
if msg=$(run_write "$apt" 2>&1); then fail "DVD only: succeeded ($msg)"; else
    case $msg in
    *"no network mirror"*) echo "ok: a DVD-only machine is told that no mirror is listed" ;;
    *) fail "DVD only: said '$msg'" ;;
    esac
fi

#--- as a user with sudo: every privileged step through sudo ----------------
# Stand-ins log each call with "root" when it comes through sudo, "user"
# otherwise; dpkg knows no i386 architecture and no package is installed.
stubs="$work/bin"
log="$work/calls.log"
mkdir -p "$stubs"
stub() { printf '#!/bin/bash\n%s\n' "$2" >"$stubs/$1" && chmod +x "$stubs/$1"; }
as_who='echo "${VIA_SUDO:-user} '
stub id 'if [ "$1" = -u ]; then echo 1000; else /usr/bin/id "$@"; fi'
stub sudo 'VIA_SUDO=root exec "$@"'
stub dpkg "${as_who}dpkg \$*\" >>$log"
stub dpkg-query 'exit 1'
stub apt-get "${as_who}apt-get \$*\" >>$log"
stub install "${as_who}install \$*\" >>$log; exec /usr/bin/install \"\$@\""
apt="$work/as-user"
mkdir -p "$apt/sources.list.d"
echo 'deb http://deb.debian.org/debian bookworm main' >"$apt/sources.list"
: >"$log"
(PATH="$stubs:$PATH" && source "$root/scripts/setup.sh" && install_packages && write_deb_src "$apt" >/dev/null) ||
    fail "as a user: the steps failed"
calls=$(cat "$log")
for wanted in "root dpkg --add-architecture i386" "root apt-get update" \
    "root apt-get install" "root install -D -m 0644"; do
    grep -qF "$wanted" <<<"$calls" || fail "as a user: no '$wanted' among the calls:"$'\n'"$calls"
done
grep -q 'apt-get install.* wine32:i386' <<<"$calls" || fail "as a user: wine32:i386 not installed:"$'\n'"$calls"
# Reading dpkg's architectures needs no rights; everything else does.
unprivileged=$(grep '^user' <<<"$calls" | grep -v '^user dpkg --print-foreign-architectures$')
if [ -n "$unprivileged" ]; then
    fail "as a user: privileged steps without sudo:"$'\n'"$unprivileged"
else
    echo "ok: as a user, every privileged step went through sudo ($(wc -l <<<"$calls") calls)"
fi

if [ "$failures" != 0 ]; then
    echo "$failures check(s) of scripts/setup.sh failed"
    exit 1
fi
echo "all checks of scripts/setup.sh passed"
