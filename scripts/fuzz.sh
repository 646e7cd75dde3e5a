#!/usr/bin/env bash
# Runs one libFuzzer target of tests/fuzz for a while.
# Usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options]     e.g. scripts/fuzz.sh profile 600
#
# Builds the clang fuzz tree (build/fuzz, or SD_FUZZ_BUILD_DIR) and runs bin/TARGET_fuzz over the
# seeds in tests/fuzz/corpus/TARGET. Inputs it discovers go to build/fuzz/corpus/TARGET (the seeds
# stay as they are); a crash, leak, timeout or out-of-memory input is written to
# build/fuzz/findings/TARGET/ and the script fails. Once mended, copy the finding into
# tests/fuzz/corpus/TARGET/ under a name that says what it guards: the test build replays it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options]" >&2
  exit 2
fi
target="$1"
seconds="$2"
shift 2

seeds="$root/tests/fuzz/corpus/$target"
if [ ! -d "$seeds" ]; then
  echo "fuzz.sh: no target '$target' (no folder $seeds)" >&2
  exit 2
fi

build="${SD_FUZZ_BUILD_DIR:-$root/build/fuzz}"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSD_FUZZ=ON -DSD_TESTS=OFF \
    -DSD_UNITY=ON
fi
cmake --build "$build" --target "${target}_fuzz" -j "${SD_FUZZ_JOBS:-2}"

work="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$work" "$findings"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec "$build/bin/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@" "$work" "$seeds"
