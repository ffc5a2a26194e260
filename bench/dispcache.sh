#!/usr/bin/env bash
# Every corpus page read element by element, three passes each: through the
# content reader, through display lists with the cache cold (a fresh
# document: each page parsed on its thread while it is replayed) and warm
# (the lists exist already), and by `mutool trace` over the same files.
# Prints ms per page (wall, and CPU of the reading thread) and the ratios
# against the content reader (targets: warm at most 0.5, cold at most 1.2).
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
plain_cpu = runs["BM_DispCache_Plain"]["cpu_ms_per_page"]
rows = [("content reader", "Plain"), ("display lists, cold", "Cold"), ("display lists, warm", "Warm")]
print(f"pages: {int(runs['BM_DispCache_Plain']['pages'])}")
# Wall time, and the reading thread's CPU time (less inflated by load).
print(f"{'reader':<22} {'ms/page':>9} {'ratio':>7} {'cpu ms':>9} {'ratio':>7}")
for name, key in rows:
    r = runs["BM_DispCache_" + key]
    print(f"{name:<22} {r['ms_per_page']:>9.3f} {r['ms_per_page'] / plain:>7.3f} "
          f"{r['cpu_ms_per_page']:>9.3f} {r['cpu_ms_per_page'] / plain_cpu:>7.3f}")
theirs = runs["BM_ElementRead_Theirs"]["ms_per_page"]
print(f"{'mutool trace':<22} {theirs:>9.3f} {theirs / plain:>7.3f}")
# The same three readers taking turns on each file (robust to a drifting machine).
i = runs["BM_DispCache_Interleaved"]
print(f"interleaved per file: cold {i['cold_ratio']:.3f} (cpu {i['cold_cpu_ratio']:.3f}), "
      f"warm {i['warm_ratio']:.3f} (cpu {i['warm_cpu_ratio']:.3f}); "
      f"content reader {i['plain_ms_per_page']:.3f} ms/page")
PY
# dravik with its defaults over the corpus with the cache on and off (one
# process per file, the two runs interleaved file by file so that machine
# load falls on both alike); CPU ms per page and the ratio (target: at most
# 1.0). The SVG files of the two runs are compared byte for byte.
cmake --build "$BUILD_DIR" -j"${JOBS:-6}" --target dravik_cache
python3 - "$BUILD_DIR/bench/dravik_cache" "$ZEL_CORPUS" <<'PY'
import os, resource, shutil, subprocess, sys, tempfile, filecmp
tool, corpus = sys.argv[1], sys.argv[2]
rows = [l.rstrip("\n").split("\t") for l in open(os.path.join(corpus, "MANIFEST.tsv"))][1:]
files = [r[0] for r in rows if len(r) > 5 and r[5] == "no"]
cpu = {"on": 0.0, "off": 0.0}
pages = 0
same = differ = 0
differing = []
work = tempfile.mkdtemp(prefix="dispcache-bench-")
def run(mode, f):
    out = os.path.join(work, mode)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["timeout", "300", tool, mode, "-o", out, os.path.join(corpus, f)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu[mode] += after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    return out
for f in files:
    on, off = run("on", f), run("off", f)
    svgs = sorted(n for n in os.listdir(on) if n.endswith(".svg"))
    pages += len(svgs)
    for n in svgs:
        if os.path.exists(os.path.join(off, n)) and filecmp.cmp(os.path.join(on, n), os.path.join(off, n), shallow=False):
            same += 1
        else:
            differ += 1
            differing.append(f + ": " + n)
shutil.rmtree(work, ignore_errors=True)
pages = max(pages, 1)
print(f"dravik, {len(files)} files, {pages} pages")
print(f"{'cache':<22} {'ms/page':>9}")
for mode in ("on", "off"):
    print(f"{mode:<22} {cpu[mode] * 1000 / pages:>9.3f}")
print(f"ratio on/off {cpu['on'] / max(cpu['off'], 1e-9):.3f}; SVG files identical {same}, different {differ}")
for d in differing:
    print("  differs:", d)
PY
