#!/usr/bin/env bash
# Image rendering against mutool draw and Ghostscript: every corpus file
# whose manifest counts images (image:, jpeg:, jpx:, ... with a count), two
# pages each, rendered by build-release/bench/render_page and by the peers in
# the same rastercompare run, each scored against pdftoppm. Prints the
# rastercompare summary, then the CPU time per page of each rasterizer and
# the ratio ours / mutool draw, and the peak memory of our rasterizer (the
# largest resident size of one page's process, and the median over pages).
# The peak is taken by GNU time around render_page: the figure a process
# gets from its parent's wait is no use here, since a child forked from the
# large comparing process starts with that process's peak.
#
#   bench/image_render.sh [DPI] [JOBS]      (defaults 150 and 4)
# The per-page table is kept in $KEEP_TSV when that is set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
DPI=${1:-150}
JOBS=${2:-4}
# The shared folder beside the checkout (a worktree may sit deeper).
SHARED=${ZEL_SHARED:-../shared}
[ -d "$SHARED" ] || SHARED=/work/shared
CORPUS=$SHARED/corpus
TOOL=build-release/bench/render_page
if [ ! -x "$TOOL" ]; then
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON >/dev/null
  cmake --build build-release -j6 --target render_page
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/set"
# The image set, linked (not copied) into one folder.
awk -F'\t' 'NR > 1 && $8 ~ /(^|[ ;])[a-z0-9]+:[1-9]/ {print $1}' "$CORPUS/MANIFEST.tsv" |
  while read -r f; do
    ln -s "$(realpath "$CORPUS/$f")" "$WORK/set/$(echo "$f" | tr '/' '_')"
  done
echo "image set: $(ls "$WORK/set" | wc -l) files, 2 pages each, $DPI dpi"
"$SHARED/tools/fidelity/rastercompare" -c cmd,mutool,gs \
  --cmd "/usr/bin/time -a -o $WORK/peak.txt -f %M $PWD/$TOOL {pdf} {page} {dpi} {out}" -r "$DPI" -n 2 -j "$JOBS" -w "$WORK/run" \
  --tsv "$WORK/pages.tsv" "$WORK/set"
if [ -n "${KEEP_TSV:-}" ]; then cp "$WORK/pages.tsv" "$KEEP_TSV"; fi
/usr/bin/python3 - "$WORK/pages.tsv" "$WORK/peak.txt" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
per = {}
for r in rows:
    per.setdefault(r["rasterizer"], []).append(r)
# CPU over the pages every rasterizer rendered, so the ratio compares alike.
ok = {}
for name, rs in per.items():
    ok[name] = {(r["file"], r["page"]): float(r["cpu_ms"]) for r in rs if r["status"] == "ok"}
common = set.intersection(*(set(v) for v in ok.values())) if ok else set()
print("\n%-10s %8s %12s %10s" % ("rasterizer", "pages", "ms CPU/page", "failures"))
for name, rs in per.items():
    fails = sum(1 for r in rs if r["status"] != "ok")
    ms = sum(ok[name][k] for k in common) / max(len(common), 1)
    print("%-10s %8d %12.1f %10d" % (name, len(common), ms, fails))
mine = [n for n in per if n not in ("mutool", "gs")]
if mine and "mutool" in per and common:
    a = sum(ok[mine[0]][k] for k in common)
    b = sum(ok["mutool"][k] for k in common)
    print("ratio ours / mutool draw (CPU): %.2f" % (a / b if b else float("nan")))
try:
    peaks = sorted(int(l) for l in open(sys.argv[2]) if l.strip().isdigit())
except OSError:
    peaks = []
if peaks:
    print("peak memory of render_page: %.1f MiB at most, %.1f MiB median over %d pages"
          % (peaks[-1] / 1024, peaks[len(peaks) // 2] / 1024, len(peaks)))
PY
