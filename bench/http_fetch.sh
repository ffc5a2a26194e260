#!/usr/bin/env bash
# Builds the HTTP fetch benchmark in Release mode in build-bench/ and runs it:
# our client against curl on loopback (HTTP and HTTPS), client CPU time per
# MiB and per request with the ratios ours/curl. Extra arguments go to the
# program (the number of 1 KiB requests, 500 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON \
      -DZEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-4}" --target zel_http_fetch_bench
"$BUILD_DIR/bench/zel_http_fetch_bench" "$@"
