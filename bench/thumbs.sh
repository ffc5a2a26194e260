#!/usr/bin/env bash
# Thumbnails against pdftoppm: the first page of every corpus file as a JPEG
# of 400 pixels on the long side, by build-release/bench/render_page --thumb
# (PDFDraw as dravik's thumbnail writer calls it) and by
# `pdftoppm -jpeg -cropbox -scale-to 400`, in the same run. Prints the CPU
# time (user + system of the child) per thumbnail for both and the ratio
# ours / pdftoppm, over the files both rendered.
#
#   bench/thumbs.sh [CORPUS]        (default ../shared/corpus, from a worktree
#                                    under wt/ ../../shared/corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
CORPUS=${1:-../shared/corpus}
[ -d "$CORPUS" ] || CORPUS=../../shared/corpus
TOOL=build-release/bench/render_page
if [ ! -x "$TOOL" ]; then
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON >/dev/null
  cmake --build build-release -j6 --target render_page
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

/usr/bin/python3 - "$TOOL" "$CORPUS" "$WORK" <<'PY'
import os, resource, subprocess, sys
tool, corpus, work = sys.argv[1:4]

def cpu_ms(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    try:
        ok = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120).returncode == 0
    except subprocess.TimeoutExpired:
        ok = False
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return ok, 1000.0 * ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))

if not os.path.isdir(corpus):
    sys.exit("no corpus at " + corpus)
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(corpus) for f in fs if f.lower().endswith(".pdf"))
ours = theirs = 0.0
n = failed = 0
for pdf in files:
    ok1, a = cpu_ms([tool, "--thumb", pdf, "1", "400", os.path.join(work, "ours.jpg")])
    ok2, b = cpu_ms(["pdftoppm", "-jpeg", "-cropbox", "-scale-to", "400", "-f", "1", "-l", "1", "-singlefile",
                     pdf, os.path.join(work, "ref")])
    if ok1 and ok2:
        ours += a
        theirs += b
        n += 1
    else:
        failed += 1
if n == 0:
    sys.exit("no file rendered by both")
print("files %d (skipped %d)" % (n, failed))
print("render_page --thumb  %.2f ms CPU per thumbnail" % (ours / n))
print("pdftoppm             %.2f ms CPU per thumbnail" % (theirs / n))
print("ratio                %.3f (target <= 1.0)" % (ours / theirs))
PY
