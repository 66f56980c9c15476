#!/usr/bin/env bash
# The release rebuilt by someone else gives the same bytes: scripts/package.sh
# in two clones of the commit checked out here, at two paths of different
# lengths, side by side but a minute apart (so at different times), the
# second with every file dated otherwise, in another time zone, locale and
# umask. Each
# clone builds libjpeg-turbo in its own folder too (from a copy of the source
# package in build/deps/src). Then:
#
# - every file in dist/, both velanto.scr and both velanto.scr.debug are the
#   same byte for byte (on a difference: where, how many bytes, and the PE
#   headers' times);
# - the zip's entries carry the commit's time;
# - dist/SHA256SUMS names every other file of dist/, and sha256sum -c passes.
#
#   bash tests/release/reproducible_test.sh [FOLDER_A FOLDER_B]
#
# The clones go to FOLDER_A and FOLDER_B, which must not exist yet (default:
# build/release-check/a/velanto and a deeper folder beside it); they stay
# there for a look, or for tests/release/signing_test.sh to go on in.
# Two full release builds: the longest test of the project.
set -uo pipefail

# shellcheck source=tests/release/support.sh
source "$(dirname "${BASH_SOURCE[0]}")/support.sh"
check="$release_root/build/release-check"
a=${1:-$check/a/velanto}
b=${2:-$check/elsewhere/at/another/depth/velanto}
[ $# = 0 ] && rm -rf "$check"

release_clone "$a" || exit 1
release_clone "$b" || exit 1
# Every file of the second clone from another day than the first's checkout.
find "$b" -path "$b/.git" -prune -o -exec touch -h -d '2004-05-06 07:08:09' {} + || exit 1
# The two builds side by side, the second started a minute after the first,
# so that each of its steps runs at another time than the first's.
(umask 022 && TZ='XST-5:45' LC_ALL=C release_package "$a") &
first=$!
started=$SECONDS
while [ $((SECONDS - started)) -lt 60 ] && kill -0 "$first" 2>/dev/null; do sleep 1; done
(umask 027 && TZ='YST+3:30' LC_ALL=C.UTF-8 release_package "$b") &
second=$!
built=0
wait "$first" || built=1
wait "$second" || built=1
[ "$built" = 0 ] || exit 1

# pe_time FILE: the time in FILE's PE header, as objdump shows it.
pe_time() { x86_64-w64-mingw32-objdump -p "$1" 2>/dev/null | sed -n 's/^Time\/Date[[:space:]]*//p'; }

# same FILE: FILE (a path inside a clone) is the same in both.
same() {
    if cmp -s "$a/$1" "$b/$1"; then
        ok "$1 is the same in both ($(stat -c %s "$a/$1") bytes)"
        return
    fi
    local first count
    first=$(cmp "$a/$1" "$b/$1" 2>&1 | head -n1)
    count=$(cmp -l "$a/$1" "$b/$1" 2>/dev/null | wc -l)
    fail "$1 differs: $first; $count bytes differ; sizes $(stat -c %s "$a/$1") and $(stat -c %s "$b/$1");" \
        "PE time '$(pe_time "$a/$1")' and '$(pe_time "$b/$1")'"
}

names_a=$(cd "$a/dist" && ls -A)
names_b=$(cd "$b/dist" && ls -A)
if [ -z "$names_a" ] || [ "$names_a" != "$names_b" ]; then
    fail "dist/ holds other files: '$names_a' and '$names_b'"
fi
for name in $names_a; do same "dist/$name"; done
for arch in x86 x64; do
    same "build/release-$arch/ship/velanto.scr"
    same "build/release-$arch/ship/velanto.scr.debug"
done

# The zip's entries are dated with the commit's time (in two-second steps),
# whatever the time zone: python's zipfile lists "name date time size".
commit_time=$(git -C "$a" log -1 --format=%ct)
expected=$(date -u -d "@$((commit_time / 2 * 2))" '+%Y-%m-%d %H:%M:%S')
entries=$(python3 -m zipfile -l "$(ls "$a"/dist/*.zip)" | tail -n +2)
dates=$(awk '{print $2 " " $3}' <<<"$entries" | sort -u)
if [ -n "$entries" ] && [ "$dates" = "$expected" ]; then
    ok "every entry of the zip is dated $expected UTC, the commit's time"
else
    fail "the zip's entries are dated '$dates', not $expected (the commit's time):"$'\n'"$entries"
fi

listed=$(sed 's/^[0-9a-f]\{64\}  //' "$a/dist/SHA256SUMS")
others=$(grep -vx SHA256SUMS <<<"$names_a")
if [ "$listed" != "$others" ]; then
    fail "SHA256SUMS names '$listed', dist/ holds '$others'"
elif (cd "$a/dist" && sha256sum -c --strict SHA256SUMS >/dev/null); then
    ok "sha256sum -c SHA256SUMS passes for every file of dist/"
else
    fail "sha256sum -c SHA256SUMS fails in $a/dist: $(cd "$a/dist" && sha256sum -c SHA256SUMS 2>&1)"
fi

if [ "$release_failures" != 0 ]; then
    echo "$release_failures check(s) of the reproducible release failed (the clones: $a, $b)"
    exit 1
fi
echo "the release is reproducible: two builds of $(git -C "$a" rev-parse --short HEAD) give the same bytes"
