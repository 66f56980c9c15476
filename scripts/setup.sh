#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine and
# cross-builds libjpeg-turbo for both Windows targets. Safe to run again: each
# step is skipped when its result is already there.
#
# Runs as root or as a user with sudo: every step that changes the system goes
# through as_root. Works with either apt source layout: the deb822 file
# sources.list.d/debian.sources (cloud and container images) or the classic
# one-line sources.list and sources.list.d/*.list (the regular installer).
#
# Sourced (tests/scripts/setup_test.sh), it only defines its functions.

VELANTO_SETUP_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/common.sh
source "$VELANTO_SETUP_ROOT/scripts/common.sh"

# What the build and the tests need, each for the tool it brings:
#   cmake ninja-build pkg-config      the builds (ctest comes with cmake)
#   g++                               the native build (gcc, g++, sanitizers)
#   g++-mingw-w64-*-posix             the Windows builds (also windres, objcopy)
#   nasm                              libjpeg-turbo's SIMD code
#   dpkg-dev                          apt-get source (libjpeg-turbo's source)
#   python3                           scripts/deb_src_entries.py, the fixture scripts
#   wine wine64 wine32:i386           the loaders; wine32:i386 is the 32-bit
#                                     one the x86 programs run with (it needs
#                                     the i386 architecture)
#   fonts-wine                        the dialogs' fonts
#   xvfb x11-xserver-utils xdotool    the test displays, xrandr for two
#                                     monitors, pointer moves of the tests
#   imagemagick                       import (screenshots), convert (run.sh)
#   nsis                              makensis: the installers
#   googletest libbenchmark-dev       the test and benchmark frameworks
#   clang-format                      the test command's check of the sources' format
#   libjpeg62-turbo-dev               the native build's JPEG library
#   libjpeg-turbo-progs               djpeg (benchmarks), cjpeg (fixtures)
#   fuse3 python3-fusepy              a FUSE file system standing in for slow
#                                     network storage in the end-to-end tests
#   osslsigncode                      signing the release (package.sh --sign)
#   openssl                           the signing test's throw-away keys
#   git                               the release is built from a commit
#                                     (package.sh, tests/release)
#   WINE_X11_LIBRARIES, for both      what Wine's X11 driver loads at run time
#   loaders                           (libwine only recommends them): without
#                                     libxinerama1 Wine sees one monitor where
#                                     the display has two
# Only scripts/fuzz.sh needs clang; it installs that itself.
WINE_X11_LIBRARIES=(libxinerama1 libxrandr2 libxrender1 libxcursor1 libxi6 libxcomposite1 libxfixes3 libxxf86vm1)
VELANTO_PACKAGES=(
    cmake ninja-build pkg-config g++ python3 dpkg-dev
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix nasm
    wine wine64 wine32:i386 fonts-wine xvfb x11-xserver-utils xdotool imagemagick
    "${WINE_X11_LIBRARIES[@]}" "${WINE_X11_LIBRARIES[@]/%/:i386}"
    nsis googletest libbenchmark-dev clang-format libjpeg62-turbo-dev libjpeg-turbo-progs
    fuse3 python3-fusepy osslsigncode openssl git
)

# The one way a step of this script gets root rights: directly when it runs
# as root, else through sudo (which also asks for the password if needed).
as_root() {
    if [ "$(id -u)" = 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "setup: '$*' needs root rights: run this script as root or install sudo" >&2
        return 1
    fi
}

setup_say() { echo "setup: $*"; }

# Installs the packages of VELANTO_PACKAGES that are missing, after adding
# the i386 architecture to dpkg (for Wine's 32-bit loader) if needed.
install_packages() {
    local refresh=0 missing=() p
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        setup_say "adding the i386 architecture (for Wine's 32-bit loader)"
        as_root dpkg --add-architecture i386 || return 1
        refresh=1
    fi
    for p in "${VELANTO_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        [ "$refresh" = 0 ] || as_root apt-get update -qq || return 1
        return 0
    fi
    setup_say "installing ${missing[*]}"
    as_root apt-get update -qq || return 1
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

# write_deb_src APT_DIR: makes Debian's source packages available from the
# same mirrors and suites as the binary packages that APT_DIR (normally
# /etc/apt) lists, in its sources.list.d/velanto-deb-src.{sources,list}
# (scripts/deb_src_entries.py writes them, in the layout APT_DIR uses).
# Does nothing when a deb-src entry is already active. Prints the files it
# wrote (then the package lists must be read again); fails when APT_DIR names
# no network mirror at all (a DVD is no source of source packages).
write_deb_src() {
    local apt_dir=$1 staged
    staged=$(mktemp -d)
    if ! python3 "$VELANTO_SETUP_ROOT/scripts/deb_src_entries.py" "$apt_dir" "$staged"; then
        rm -rf "$staged"
        return 1
    fi
    local file target
    for file in "$staged"/*; do
        [ -f "$file" ] || continue
        target="$apt_dir/sources.list.d/$(basename "$file")"
        cmp -s "$file" "$target" && continue
        as_root install -D -m 0644 "$file" "$target"
        echo "$target"
    done
    rm -rf "$staged"
}

# Debian ships no MinGW build of libjpeg-turbo; its source package is the
# source we build from, taken from the same mirror as the binary packages.
fetch_libjpeg_source() {
    local src="$VELANTO_ROOT/build/deps/src" written tarballs
    if ls "$src"/libjpeg-turbo-*/CMakeLists.txt >/dev/null 2>&1; then return 0; fi
    written=$(write_deb_src "${VELANTO_APT_DIR:-/etc/apt}") || return 1
    if [ -n "$written" ]; then
        setup_say "added Debian's source packages: $written"
        as_root apt-get update -qq
    fi
    mkdir -p "$src"
    (cd "$src" && apt-get source --download-only libjpeg-turbo >/dev/null)
    tarballs=("$src"/libjpeg-turbo_*.orig.tar.gz)
    tar -C "$src" -xf "${tarballs[0]}"
}

# build_libjpeg TRIPLE: build/deps/TRIPLE/lib/libjpeg.a and its headers,
# unless they are there and were built as this script builds them
# (velanto_deps_current). Built to give the same bytes in any folder on any
# day, as the release needs: its folders are mapped out of what the compiler
# writes (as CMakeLists.txt does for ours); the archive's .file symbols are
# stripped, as NASM writes the SIMD sources' full paths into them (the C
# objects carry no debugging information in this Release build); the build
# string (jcmaster.c) is the Debian package's version, not the day's date.
build_libjpeg() {
    local triple=$1 deps="$VELANTO_ROOT/build/deps"
    local prefix="$deps/$1" build="$deps/build-$1" src
    velanto_deps_current "$triple" && return 0
    src=$(velanto_jpeg_source)
    setup_say "building libjpeg-turbo for $triple"
    rm -rf "$build" "$prefix"
    cmake -S "$src" -B "$build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$VELANTO_ROOT/cmake/mingw-$triple.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_FLAGS="-ffile-prefix-map=$src=. -ffile-prefix-map=$build=." \
        -DBUILD="$(sed -n 's/^Version: //p' "$deps"/src/libjpeg-turbo_*.dsc | head -n1)" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON \
        -DREQUIRE_SIMD=ON >/dev/null
    cmake --build "$build" -j "$VELANTO_JOBS" --target jpeg-static >/dev/null
    mkdir -p "$prefix/lib" "$prefix/include"
    "$triple-objcopy" --strip-debug "$build/libjpeg.a" "$prefix/lib/libjpeg.a"
    cp "$src"/jpeglib.h "$src"/jmorecfg.h "$src"/jerror.h "$build/jconfig.h" "$prefix/include/"
    echo "$VELANTO_DEPS_BUILD" >"$prefix/built"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    install_packages
    fetch_libjpeg_source
    build_libjpeg i686-w64-mingw32
    build_libjpeg x86_64-w64-mingw32
    setup_say "ready"
fi
