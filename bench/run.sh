#!/usr/bin/env bash
# Builds the benchmarks in Release mode in build-bench/, runs them and prints
# for every <Name>_Ours / <Name>_Theirs pair the time ratio ours/theirs
# (below 1 means ours is faster). Extra arguments go to the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON \
      -DZEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-8}" --target zel_bench
OUT="$BUILD_DIR/bench-results.json"
"$BUILD_DIR/bench/zel_bench" --benchmark_out="$OUT" --benchmark_out_format=json \
    --benchmark_repetitions="${REPS:-3}" --benchmark_report_aggregates_only=true "$@"
python3 - "$OUT" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
# Medians of the repetitions when present, else the plain runs.
times = {}
for r in runs:
    if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "median":
        continue
    name = r.get("run_name", r["name"])
    times[name] = r["cpu_time"]
print()
print(f"{'pair':<32} {'ours':>12} {'theirs':>12} {'ours/theirs':>12}")
for name in sorted(times):
    if not name.endswith("_Ours"):
        continue
    base = name[: -len("_Ours")]
    theirs = times.get(base + "_Theirs")
    if theirs is None:
        continue
    ours = times[name]
    print(f"{base:<32} {ours:>12.1f} {theirs:>12.1f} {ours / theirs:>12.3f}")
PY
