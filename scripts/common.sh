# shellcheck shell=bash
# Shared by the scripts (sourced): the configuration of the build trees, the
# check whether scripts/setup.sh has work to do, and the demo settings that
# run.sh and screenshots.sh show the saver with.

VELANTO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELANTO_JOBS=${VELANTO_JOBS:-$(nproc)}

# How scripts/setup.sh builds libjpeg-turbo into build/deps/<triple>; it
# writes this into the file built there. A library built otherwise (before
# the build was made reproducible) is built again.
VELANTO_DEPS_BUILD="2: folders mapped out, no .file paths, no build date"

# velanto_deps_current TRIPLE: whether build/deps/TRIPLE holds libjpeg-turbo
# as scripts/setup.sh builds it now.
velanto_deps_current() {
    local prefix="$VELANTO_ROOT/build/deps/$1"
    [ -f "$prefix/lib/libjpeg.a" ] && [ "$(cat "$prefix/built" 2>/dev/null)" = "$VELANTO_DEPS_BUILD" ]
}

# velanto_configure_native: build/native, Debug, with the sanitizers.
velanto_configure_native() {
    cmake -S "$VELANTO_ROOT" -B "$VELANTO_ROOT/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELANTO_TESTS=ON
}

# velanto_configure_native_tsan: build/native-tsan, Debug, with
# ThreadSanitizer, for the suite of the code that runs on worker threads
# (target thread_tests).
velanto_configure_native_tsan() {
    cmake -S "$VELANTO_ROOT" -B "$VELANTO_ROOT/build/native-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DVELANTO_TESTS=ON -DVELANTO_SANITIZE_THREADS=ON
}

# velanto_triple x86|x64: the MinGW-w64 target of a Windows build.
velanto_triple() {
    case $1 in
    x86) echo i686-w64-mingw32 ;;
    x64) echo x86_64-w64-mingw32 ;;
    *) echo "unknown target $1" >&2; return 2 ;;
    esac
}

# velanto_version: the program's version, as CMakeLists.txt's project() names it.
velanto_version() {
    sed -n 's/^project(velanto VERSION \([0-9.]*\) .*/\1/p' "$VELANTO_ROOT/CMakeLists.txt"
}

# velanto_jpeg_source: the folder of libjpeg-turbo's source that
# scripts/setup.sh unpacked into build/deps/src.
velanto_jpeg_source() {
    local found=("$VELANTO_ROOT"/build/deps/src/libjpeg-turbo-*/)
    [ -d "${found[0]}" ] || return 1
    echo "${found[0]%/}"
}

# velanto_needs_setup ARCH... [-- TOOL...]: whether scripts/setup.sh has work
# to do before the Windows builds ARCH (x86, x64) can be made and the TOOLs
# run: true when cmake, ninja, an ARCH's compiler or a TOOL is missing, or an
# ARCH's libjpeg-turbo is not built as setup.sh builds it now.
velanto_needs_setup() {
    local tools=(cmake ninja) triple tool
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        triple=$(velanto_triple "$1") || return 0
        tools+=("$triple-g++-posix")
        velanto_deps_current "$triple" || return 0
        shift
    done
    [ $# -eq 0 ] || shift
    for tool in "${tools[@]}" "$@"; do
        command -v "$tool" >/dev/null || return 0
    done
    return 1
}

# velanto_configure_mingw x86|x64 DIR CMAKE-ARGUMENT...: the build tree DIR
# of a Windows build: MinGW-w64 and the libjpeg-turbo of scripts/setup.sh.
velanto_configure_mingw() {
    local triple
    triple=$(velanto_triple "$1") || return
    cmake -S "$VELANTO_ROOT" -B "$2" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$VELANTO_ROOT/cmake/mingw-$triple.cmake" \
        -DJPEG_PREFIX="$VELANTO_ROOT/build/deps/$triple" "${@:3}"
}

# velanto_configure_cross x86|x64: build/<arch>, with the test suites and
# Wine (tests/wine/wine-run.sh) to run what it builds.
velanto_configure_cross() {
    velanto_configure_mingw "$1" "$VELANTO_ROOT/build/$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELANTO_TESTS=ON \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$VELANTO_ROOT/tests/wine/wine-run.sh"
}

# velanto_build_cross x86|x64 TARGET...: the TARGETs of build/<arch>,
# configured first (quietly) if it is not yet.
velanto_build_cross() {
    local arch=$1
    shift
    [ -f "$VELANTO_ROOT/build/$arch/build.ninja" ] || velanto_configure_cross "$arch" >/dev/null || return
    cmake --build "$VELANTO_ROOT/build/$arch" -j "$VELANTO_JOBS" --target "$@"
}

# velanto_configure_release x86|x64: build/release-<arch>, the release's
# build (scripts/package.sh): optimised, with debugging information (which
# package.sh strips into a file of its own), without the test suites.
velanto_configure_release() {
    velanto_configure_mingw "$1" "$VELANTO_ROOT/build/release-$1" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g -DVELANTO_TESTS=OFF
}

#--- the demo settings (run.sh, screenshots.sh) ---------------------------------

# velanto_demo_pictures FIRST SECOND: the demo's two pictures as the files
# FIRST and SECOND: the built-in picture's file and a mirrored, recoloured
# copy of it, so that the change to the next picture shows.
velanto_demo_pictures() {
    cp "$VELANTO_ROOT/resources/velanto.jpg" "$1"
    convert "$VELANTO_ROOT/resources/velanto.jpg" -flop -modulate 100,130,40 "$2"
}

# velanto_write_settings TILE_WIDTH TILE_HEIGHT INTERVAL_MS PAUSE_MS PICTURE...:
# the saver's settings in the running Wine environment (scripts/wine-env.sh:
# $WINE, $VELANTO_WINE_ENV): the PICTUREs (Windows paths) in this order, each
# revealed in tiles of TILE_WIDTH x TILE_HEIGHT pixels, one every INTERVAL_MS,
# then a pause of PAUSE_MS. One .reg file in UTF-16, imported at once: any
# path, whatever the locale, and one Wine start for all values.
velanto_write_settings() {
    local file="$VELANTO_WINE_ENV/settings.reg" tile_width=$1 tile_height=$2 interval=$3 pause=$4 i=0 path
    shift 4
    {
        printf 'Windows Registry Editor Version 5.00\r\n\r\n'
        printf '[HKEY_CURRENT_USER\\Software\\Velanto\\Screensaver]\r\n'
        printf '"ImageCount"=dword:%08x\r\n' $#
        for path in "$@"; do
            # A .reg string: backslashes and quotes escaped.
            path=${path//\\/\\\\}
            printf '"Image%d"="%s"\r\n' "$i" "${path//\"/\\\"}"
            i=$((i + 1))
        done
        printf '"PlayOrder"=dword:00000000\r\n"TileWidth"=dword:%08x\r\n"TileHeight"=dword:%08x\r\n' \
            "$tile_width" "$tile_height"
        printf '"Interval"=dword:%08x\r\n"Pause"=dword:%08x\r\n' "$interval" "$pause"
    } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$file"
    "$WINE" reg import "Z:$file" </dev/null >/dev/null 2>&1
}
