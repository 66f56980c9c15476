# shellcheck shell=bash
# Shared by scripts/test.sh and scripts/run.sh (sourced): the configuration
# of the build trees.

VELANTO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELANTO_JOBS=${VELANTO_JOBS:-2}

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

# velanto_configure_cross x86|x64: build/<arch> with MinGW-w64, libjpeg-turbo
# from scripts/setup.sh and Wine (tests/wine/wine-run.sh) to run what it builds.
velanto_configure_cross() {
    local arch=$1 triple
    case $arch in
    x86) triple=i686-w64-mingw32 ;;
    x64) triple=x86_64-w64-mingw32 ;;
    *) echo "unknown target $arch" >&2; return 2 ;;
    esac
    cmake -S "$VELANTO_ROOT" -B "$VELANTO_ROOT/build/$arch" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$VELANTO_ROOT/cmake/mingw-$triple.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELANTO_TESTS=ON \
        -DJPEG_PREFIX="$VELANTO_ROOT/build/deps/$triple" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$VELANTO_ROOT/tests/wine/wine-run.sh"
}
