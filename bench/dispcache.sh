#!/usr/bin/env bash
# Every corpus page read element by element, three passes each: through the
# content reader, through display lists with the cache cold (a fresh
# document: each page parsed on its thread while it is replayed) and warm
# (the lists exist already), and by `mutool trace` over the same files.
# Prints ms per page and the ratios against the content reader (targets:
# warm at most 0.5, cold at most 1.2).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v mutool >/dev/null || apt-get install -y mupdf-tools >/dev/null
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON -DZEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-6}" --target zel_bench
export ZEL_CORPUS=${ZEL_CORPUS:-$(cd .. && pwd)/shared/corpus}
OUT="$BUILD_DIR/dispcache.json"
"$BUILD_DIR/bench/zel_bench" --benchmark_filter='DispCache|ElementRead_Theirs' \
  --benchmark_out="$OUT" --benchmark_out_format=json >/dev/null
python3 - "$OUT" <<'PY'
import json, sys
runs = {r["name"].split("/")[0]: r for r in json.load(open(sys.argv[1]))["benchmarks"]}
plain = runs["BM_DispCache_Plain"]["ms_per_page"]
rows = [("content reader", plain), ("display lists, cold", runs["BM_DispCache_Cold"]["ms_per_page"]),
        ("display lists, warm", runs["BM_DispCache_Warm"]["ms_per_page"]),
        ("mutool trace", runs["BM_ElementRead_Theirs"]["ms_per_page"])]
print(f"pages: {int(runs['BM_DispCache_Plain']['pages'])}")
print(f"{'reader':<22} {'ms/page':>9} {'ratio':>7}")
for name, ms in rows:
    print(f"{name:<22} {ms:>9.3f} {ms / plain:>7.3f}")
PY
# The converter with the cache on and off needs the flattener to read
# through the cache; until it does, both runs would be the same program.
