#!/usr/bin/env bash
# Set up, check the formatting and the include layers, then build and run every test in both
# configurations: the sanitizer build (address and undefined-behaviour sanitizers, -O1), compiled with
# clang, and the optimised build with the flags scripts/run.sh uses (Release, no sanitizers), compiled with
# g++. Code that works at one optimisation level, or with one compiler, only fails here; the sanitizer
# build runs each suite's cases in a random order (the seed printed), so that a case that needs another to
# run first fails too, and replays every fuzz target's corpus. Last, every source file of the tree, tests
# included, is checked on its own (the non-unity configuration, compiled with -fsyntax-only): the unity
# builds above would hide a file that does not include what it uses.
# Exits non-zero on any failure.
# Usage: scripts/test.sh [ctest arguments, e.g. -L unit]
# SD_TEST_CONFIGS picks the configurations ("sanitize release nounity" by default; "clang" builds the
# libFuzzer programs as scripts/fuzz.sh does and replays their corpora).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# Every tracked C and C++ file must be as .clang-format makes it.
"$root/scripts/check-format.sh"
# Every product #include must keep the layer chart of ARCHITECTURE.md, with no loop between folders: read
# from the text here, and after each build from what the compiler read.
python3 "$root/scripts/check-layers.py" "$root"

jobs="$(nproc)"
# intercept_tls_get_addr=0: clang 14's leak checker walks the dynamic TLS blocks of libraries it saw
# through __tls_get_addr, and now and then follows one that a dlclose (the tests load and unload
# libcompactpdf.so again and again) has freed: its tracer then dies ("Tracer caught signal 11") after every
# case passed. Without the interception those blocks are not scanned as roots, which can only report more,
# never hide a leak.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The test programs of both test builds take GoogleTest's header precompiled (SD_TEST_PCH): ccache, where
# it is installed, keeps their objects only when told that it may leave the header's macros and time
# stamps out of its key.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"

run_config() {
  local name="$1" build="$2"
  shift 2
  echo "== test.sh: $name build in $build" >&2
  # Each GoogleTest suite runs as one test, all its cases in one process: a process of the sanitizer
  # build costs about a quarter of a second before and after its cases, and there are four cases to a
  # suite. Every case and every check still runs; ctest -R takes suite names here.
  cmake -S "$root" -B "$build" -G Ninja "$@" -DSD_TESTS=ON -DSD_UNITY=ON -DSD_TEST_SUITES=ON -DSD_TEST_PCH=ON
  cmake --build "$build" -j "$jobs"
  # The includes as the compiler took them (its dependency files): every form it reads keeps the chart.
  python3 "$root/scripts/check-layers.py" "$root" --deps "$build"
  # ctest sets a test's properties by name: two programs with a suite of one name would share them.
  local twice
  twice="$(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort | uniq -d)"
  if [ -n "$twice" ]; then
    echo "test.sh: suite names used by two test programs: $twice" >&2
    exit 1
  fi
  # A display test spends most of its time waiting for the person's typing gaps and the X server, while
  # it holds a ctest slot, and so do a few suites that wait on servers, timeouts and the programs they
  # start: as many of those waiting tests as processors run beside as many other tests, each kind taking
  # slots of its own from this resource file (RESOURCE_GROUPS in cmake/Targets.cmake and
  # cmake/GTestSuites.cmake).
  local resources="$build/ctest-resources.json"
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": %d}], "waiting": [{"id": "0", "slots": %d}]}]}\n' \
    "$jobs" "$jobs" > "$resources"
  (cd "$build" && ctest --output-on-failure -j "$((2 * jobs))" --resource-spec-file "$resources" "${ctest_args[@]}")
}

ctest_args=("$@")
all_started=$SECONDS
configs="${SD_TEST_CONFIGS:-sanitize release nounity}"
for config in $configs; do
  started=$SECONDS
  case "$config" in
    sanitize)
      # The cases of each suite run in a random order, another at each run, so that a case that passes
      # only after another (a set-up it forgot) fails here. The seed is printed: GTEST_RANDOM_SEED=N
      # repeats an order.
      seed="${GTEST_RANDOM_SEED:-$((RANDOM % 99999 + 1))}"
      echo "== test.sh: GoogleTest cases in random order, seed $seed (GTEST_RANDOM_SEED=$seed repeats it)" >&2
      # clang: its sanitized programs load and start in a fraction of g++'s time (g++ puts the address
      # sanitizer's red zones around each of the undefined-behaviour checks' records, tens of megabytes that
      # every process and every load of a library copies), and the optimised build is g++'s.
      # A build folder configured with another compiler is configured afresh (cmake keeps a cache's).
      build="${SD_BUILD_DIR:-$root/build/test}"
      if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++$' "$build/CMakeCache.txt"; then
        rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
      fi
      GTEST_SHUFFLE=1 GTEST_RANDOM_SEED="$seed" CC=clang CXX=clang++ \
        run_config sanitizer "$build" -DCMAKE_BUILD_TYPE=Debug -DSD_SANITIZE=ON ;;
    release)
      # Its unity batches start half a batch on from the sanitizer build's, so that the two builds parse
      # different files on their own (see the file-by-file check below).
      # The tests of scripts/ depend on no build: when the sanitizer build ran them, they run once.
      script_tests=ON
      case " $configs " in *" sanitize "*) script_tests=OFF ;; esac
      run_config optimised "${SD_RELEASE_BUILD_DIR:-$root/build/test-release}" -DCMAKE_BUILD_TYPE=Release \
        -DSD_SANITIZE=OFF -DSD_UNITY_SHIFTED=ON -DSD_SCRIPT_TESTS="$script_tests" ;;
    clang)
      # As scripts/fuzz.sh builds them: one libFuzzer target for each folder of seeds.
      build="${SD_CLANG_BUILD_DIR:-$root/build/test-clang}"
      echo "== test.sh: clang build of the fuzz targets in $build" >&2
      CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSD_FUZZ=ON \
        -DSD_TESTS=OFF -DSD_UNITY=ON
      targets=()
      for seeds in "$root"/tests/fuzz/corpus/*/; do
        targets+=("$(basename "$seeds")_fuzz")
      done
      cmake --build "$build" -j "$jobs" --target "${targets[@]}"
      python3 "$root/scripts/check-layers.py" "$root" --deps "$build"
      # Each target replays its seeds and past findings once (-runs=0: no fuzzing), under the sanitizers
      # the fuzz build has, so that code clang compiles differently (vector alignment, say) fails here. The
      # whole replay takes about half a minute of processor time; as many targets run at once as there are
      # processors, each writing its log and its exit status beside the build.
      echo "== test.sh: clang replay of the fuzz corpora" >&2
      names=()
      for seeds in "$root"/tests/fuzz/corpus/*/; do
        name="$(basename "$seeds")"
        names+=("$name")
        rm -f "$build/replay-$name.status"
      done
      printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} sh -c \
        '"$0/bin/$1_fuzz" -runs=0 -timeout=60 -rss_limit_mb=2048 "$2/$1" > "$0/replay-$1.log" 2>&1; echo $? > "$0/replay-$1.status"' \
        "$build" {} "$root/tests/fuzz/corpus"
      for name in "${names[@]}"; do
        if [ "$(cat "$build/replay-$name.status" 2>/dev/null)" != 0 ]; then
          cat "$build/replay-$name.log" >&2
          echo "test.sh: clang replay of the $name corpus failed" >&2
          exit 1
        fi
      done ;;
    nounity)
      # Compile-only: each file's command from the non-unity configuration, without objects or links.
      build="${SD_NOUNITY_BUILD_DIR:-$root/build/test-nounity}"
      echo "== test.sh: every source file on its own (non-unity, syntax only) in $build" >&2
      # A unity build can hide a missing include or declaration only from a file that follows another in
      # its batch: the first file of each batch, and a file its target compiles alone, are parsed on
      # their own by the unity builds of this same run. The tree is first configured as each unity build
      # of this run is (the optimised build's batches are shifted), to learn which files they parse on
      # their own, and this check leaves those out. Without a unity build, every file is checked.
      # With clang, which parses a file in about two thirds of g++'s time; both read the same
      # library headers, so a missing include shows alike. GoogleTest's headers are precompiled for the
      # test files (scripts/syntax-alone.py says when that is sound). The test programs of the unity builds
      # take it precompiled as well, before any file of theirs: the first file of such a batch counts only
      # when this check would have read it after the same header (scripts/parsed-alone.py marks it, and
      # scripts/syntax-alone.py decides).
      plan="$build/parsed-alone.json"
      rm -f "$plan"
      arrangements=()
      case " $configs " in *" sanitize "*) arrangements+=(OFF) ;; esac
      case " $configs " in *" release "*) arrangements+=(ON) ;; esac
      plans=()
      for shifted in "${arrangements[@]}"; do
        CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSD_SANITIZE=OFF \
          -DSD_TESTS=ON -DSD_UNITY=ON -DSD_UNITY_SHIFTED="$shifted" -DSD_TEST_PCH=ON -DSD_BENCH=OFF > /dev/null
        python3 "$root/scripts/parsed-alone.py" "$build/compile_commands.json" "$build" > "$plan.$shifted"
        plans+=("$plan.$shifted")
      done
      if [ ${#plans[@]} -gt 0 ]; then
        python3 -c 'import json, sys; json.dump(sorted({tuple(p) for f in sys.argv[1:] for p in json.load(open(f))}), sys.stdout)' \
          "${plans[@]}" > "$plan"
      fi
      CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSD_SANITIZE=OFF \
        -DSD_TESTS=ON -DSD_UNITY=OFF -DSD_UNITY_SHIFTED=OFF -DSD_TEST_PCH=OFF -DSD_BENCH=OFF > /dev/null
      python3 "$root/scripts/syntax-alone.py" "$build/compile_commands.json" "$build" "$jobs" "$plan" "$root"
      ;;
    *)
      echo "test.sh: unknown configuration '$config' (sanitize, release, clang, nounity)" >&2
      exit 2 ;;
  esac
  # How long each stage took, for keeping CI within its time.
  echo "== test.sh: $config took $((SECONDS - started)) s ($((SECONDS - all_started)) s in all)" >&2
done
