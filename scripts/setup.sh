#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine and
# cross-builds libjpeg-turbo for both Windows targets. Safe to run again: each
# step is skipped when its result is already there.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/build/deps"

packages=(
  cmake ninja-build pkg-config python3
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix nasm
  wine wine64 fonts-wine xvfb xdotool imagemagick
  googletest libbenchmark-dev libjpeg62-turbo-dev libjpeg-turbo-progs
  dpkg-dev
)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Debian ships no MinGW build of libjpeg-turbo; its source package is the
# source we build from, taken from the same mirror as the binary packages.
add_deb_src() {
  local list=/etc/apt/sources.list.d/velanto-deb-src.sources
  [ -f "$list" ] && return
  python3 - "$list" <<'PY'
import sys, re
out = []
for stanza in open('/etc/apt/sources.list.d/debian.sources').read().split('\n\n'):
    fields = {}
    for line in stanza.splitlines():
        m = re.match(r'^(Types|URIs|Suites|Components|Signed-By):\s*(.*)$', line)
        if m:
            fields[m.group(1)] = m.group(2)
    if 'URIs' in fields:
        fields['Types'] = 'deb-src'
        out.append('\n'.join(f'{k}: {fields[k]}' for k in
                             ('Types', 'URIs', 'Suites', 'Components', 'Signed-By') if k in fields))
open(sys.argv[1], 'w').write('\n\n'.join(out) + '\n')
PY
  as_root apt-get update -qq
}

fetch_libjpeg_source() {
  local src="$deps/src"
  if ls "$src"/libjpeg-turbo-*/CMakeLists.txt >/dev/null 2>&1; then return; fi
  add_deb_src
  mkdir -p "$src"
  (cd "$src" && apt-get source --download-only libjpeg-turbo >/dev/null)
  tar -C "$src" -xf "$(ls "$src"/libjpeg-turbo_*.orig.tar.gz | head -n1)"
}

build_libjpeg() {
  local triple=$1 prefix="$deps/$1"
  [ -f "$prefix/lib/libjpeg.a" ] && return
  local src
  src=$(ls -d "$deps"/src/libjpeg-turbo-*/ | head -n1)
  echo "setup: building libjpeg-turbo for $triple"
  cmake -S "$src" -B "$deps/build-$triple" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$triple.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON \
    -DREQUIRE_SIMD=ON >/dev/null
  cmake --build "$deps/build-$triple" --target jpeg-static >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$deps/build-$triple/libjpeg.a" "$prefix/lib/"
  cp "$src"/jpeglib.h "$src"/jmorecfg.h "$src"/jerror.h "$deps/build-$triple/jconfig.h" "$prefix/include/"
}

install_packages
fetch_libjpeg_source
build_libjpeg i686-w64-mingw32
build_libjpeg x86_64-w64-mingw32
echo "setup: ready"
