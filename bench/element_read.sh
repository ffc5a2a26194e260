#!/usr/bin/env bash
# Reads every element of every corpus page with the content reader and with
# `mutool trace` over the same files; prints ms per page for both and the
# ratio (below 1: ours is faster), then element counts of a few files next
# to mutool's (paths filled / stroked / clipped, text, images, shadings).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v mutool >/dev/null || apt-get install -y mupdf-tools >/dev/null
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON -DZEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-8}" --target zel_bench
export ZEL_CORPUS=${ZEL_CORPUS:-$(cd .. && pwd)/shared/corpus}
OUT="$BUILD_DIR/element-read.json"
ZEL_BENCH_COUNTS=1 "$BUILD_DIR/bench/zel_bench" --benchmark_filter='ElementRead' \
  --benchmark_out="$OUT" --benchmark_out_format=json 2>"$BUILD_DIR/element-counts.tsv" >/dev/null
python3 - "$OUT" "$BUILD_DIR/element-counts.tsv" "${COMPARE_FILES:-}" <<'PY'
import json, subprocess, sys, re, collections
runs = {r["name"]: r for r in json.load(open(sys.argv[1]))["benchmarks"]}
ours = runs["BM_ElementRead_Ours/iterations:1/real_time"]
theirs = runs["BM_ElementRead_Theirs/iterations:1/real_time"]
print(f"pages: {int(ours['pages'])}")
print(f"ours   (content reader): {ours['ms_per_page']:.3f} ms/page")
print(f"theirs (mutool trace)  : {theirs['ms_per_page']:.3f} ms/page")
print(f"ratio ours/theirs      : {ours['ms_per_page'] / theirs['ms_per_page']:.3f}")
counts = {}
for line in open(sys.argv[2]):
    if line.startswith("COUNTS\t"):
        f = line.rstrip("\n").split("\t")
        counts[f[1]] = [int(x) for x in f[2:]]
picks = [p for p in counts if any(k in p for k in (sys.argv[3] or "documents/,graphics/").split(","))][:6]
print()
print(f"{'file':<48} {'who':<6} {'fill':>7} {'stroke':>7} {'clip':>7} {'text':>7} {'image':>6} {'shade':>6}")
for p in picks:
    c = counts[p]
    out = subprocess.run(["mutool", "trace", p], capture_output=True, text=True, errors="replace").stdout
    tags = collections.Counter(re.findall(r"^\s*<(\w+)", out, re.M))
    name = p.split("corpus/")[-1][:48]
    print(f"{name:<48} {'ours':<6} {c[1]:>7} {c[2]:>7} {c[3]:>7} {c[4]:>7} {c[5] + c[6]:>6} {c[7]:>6}")
    print(f"{'':<48} {'mutool':<6} {tags['fill_path']:>7} {tags['stroke_path']:>7} "
          f"{tags['clip_path'] + tags['clip_stroke_path']:>7} {tags['span']:>7} "
          f"{tags['fill_image'] + tags['fill_image_mask']:>6} {tags['fill_shade']:>6}")
PY
