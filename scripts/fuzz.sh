#!/usr/bin/env bash
# Builds the decoders' fuzz targets (clang, libFuzzer, address and
# undefined-behaviour sanitizers) in build/fuzz and runs each for the given
# number of seconds (default 60), one after the other.
#
#   scripts/fuzz.sh [seconds] [target ...]    targets: jpeg bmp exif (default: all)
#
# Each target starts from the corpus the build writes (build/fuzz/fuzz/corpus)
# and keeps what it finds in build/fuzz/corpus-<target>; crashes go to
# build/fuzz/findings/. Exits non-zero when a target found something.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SECONDS_EACH=${1:-60}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(jpeg bmp exif)
BUILD=$ROOT/build/fuzz

# clang and its fuzzer runtime are needed here only, not by the test command.
missing=()
for p in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELANTO_FUZZ=ON -DVELANTO_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j"${VELANTO_JOBS:-2}" --target fuzz_seeds "${TARGETS[@]/#/fuzz_}"

mkdir -p "$BUILD/findings"
status=0
for target in "${TARGETS[@]}"; do
    corpus=$BUILD/corpus-$target
    mkdir -p "$corpus"
    echo "== fuzz_$target for $SECONDS_EACH s"
    # Pictures larger than the screen gain nothing: inputs stay below 64 KB.
    if ! "$BUILD/fuzz/fuzz_$target" "$corpus" "$BUILD/fuzz/corpus/$target" \
        -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
        -artifact_prefix="$BUILD/findings/$target-" -print_final_stats=1 2>&1 |
        tee "$BUILD/fuzz_$target.log" | grep -E '^(#[0-9]+\s+(INITED|DONE)|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)'; then
        :
    fi
    if grep -qE 'Test unit written|==[0-9]+==ERROR|deadly signal' "$BUILD/fuzz_$target.log"; then
        echo "fuzz_$target found something: see $BUILD/fuzz_$target.log"
        status=1
    fi
done
exit $status
