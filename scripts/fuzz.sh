#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs them.
#
#   scripts/fuzz.sh [target] [seconds]
#
# target: a name of fuzz/<name>_fuzzer.cpp with or without the suffix, or
# "all" (the default). seconds: run time of each target (default 60).
# Each target keeps its corpus in build-fuzz/corpus/<target>/, starts from
# the seeds in tests/data/fuzz/<target>/ when present, and leaves crashing
# inputs in build-fuzz/artifacts/<target>/. FUZZ_JOBS targets run at once
# (default 4), each niced.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

TARGET=${1:-all}
SECONDS_EACH=${2:-60}
JOBS=${FUZZ_JOBS:-4}
BUILD_DIR=build-fuzz

# The library's warnings-as-errors are kept for gcc's warnings; clang warns
# of more (hidden overloads, deletes through non-virtual destructors), which
# a fuzz build reports without stopping.
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZEL_FUZZ=ON -DZEL_BUILD_TESTS=OFF -DZEL_WERROR=OFF >/dev/null

if [ "$TARGET" = "all" ]; then
  targets=()
  for f in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$f" .cpp)"); done
else
  targets=("${TARGET%_fuzzer}_fuzzer")
fi
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${targets[@]}"

run_one() {
  local t=$1 secs=$2 dir=$3
  local name=${t%_fuzzer}
  local corpus="$dir/corpus/$name" artifacts="$dir/artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  local seeds=()
  if [ -d "tests/data/fuzz/$name" ]; then seeds=("tests/data/fuzz/$name"); fi
  echo "== $name: ${secs}s"
  nice -n 10 "$dir/fuzz/$t" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" \
    >"$dir/$name.log" 2>&1 && echo "== $name: done" || { echo "== $name: FAILED (see $dir/$name.log)"; return 1; }
}
export -f run_one

printf '%s\n' "${targets[@]}" |
  xargs -P "$JOBS" -I{} bash -c 'run_one "$@"' _ {} "$SECONDS_EACH" "$BUILD_DIR"
