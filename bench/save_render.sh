#!/usr/bin/env bash
# Renders the first pages of each readable unencrypted corpus file and of
# our saved copy (linearized, or with object streams) with pdftoppm and
# compares the pictures: a page counts as the same when no channel of any
# pixel differs by more than 16 in more than 0.1 % of the pixels. Prints
# per-file mismatches and the totals.
# Usage: bench/save_render.sh [--objstm] [corpus-dir] (PAGES=3 DPI=50)
set -euo pipefail
cd "$(dirname "$0")/.."
MODE=--linearize
if [ "${1:-}" = "--objstm" ]; then MODE=""; shift; fi
CORPUS=${1:-../shared/corpus}
[ -d "$CORPUS" ] || CORPUS=/work/shared/corpus
PAGES=${PAGES:-3}
DPI=${DPI:-50}
BUILD_DIR=${BUILD_DIR:-build-release}
OURS=${SAVE_PDF:-$BUILD_DIR/bench/save_pdf}
if [ ! -x "$OURS" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON >/dev/null
  cmake --build "$BUILD_DIR" -j"${JOBS:-4}" --target save_pdf >/dev/null
fi
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

mapfile -t FILES < <(awk -F'\t' 'NR > 1 && $6 == "no" && $4 != "broken" { print $1 }' "$CORPUS/MANIFEST.tsv")

same=0 differ=0 failed=0 pages_total=0
for f in "${FILES[@]}"; do
  key=${f//\//_}
  out="$OUT/$key.pdf"
  if ! "$OURS" $MODE "$CORPUS/$f" "$out" >/dev/null 2>&1 || [ ! -s "$out" ]; then
    failed=$((failed + 1)); continue
  fi
  rm -f "$OUT"/a-* "$OUT"/b-*
  pdftoppm -r "$DPI" -l "$PAGES" "$CORPUS/$f" "$OUT/a" >/dev/null 2>&1 || true
  pdftoppm -r "$DPI" -l "$PAGES" "$out" "$OUT/b" >/dev/null 2>&1 || true
  verdict=$(python3 - "$OUT" <<'PY'
import glob, os, sys
import numpy as np
from PIL import Image
d = sys.argv[1]
a = sorted(glob.glob(os.path.join(d, "a-*.ppm")))
b = sorted(glob.glob(os.path.join(d, "b-*.ppm")))
if len(a) != len(b):
    print("pages %d vs %d" % (len(a), len(b))); sys.exit()
bad = []
for i, (x, y) in enumerate(zip(a, b)):
    p, q = np.asarray(Image.open(x)), np.asarray(Image.open(y))
    if p.shape != q.shape or (np.abs(p.astype(int) - q.astype(int)) > 16).any(axis=-1).mean() > 0.001:
        bad.append(str(i + 1))
print(("%d ok" % len(a)) if not bad else "pages differ: " + ",".join(bad))
PY
)
  n=$(ls "$OUT"/a-*.ppm 2>/dev/null | wc -l)
  pages_total=$((pages_total + n))
  case "$verdict" in
    *" ok") same=$((same + 1)) ;;
    *) differ=$((differ + 1)); echo "  $f: $verdict" ;;
  esac
done
echo "mode ${MODE:-objstm}: ${#FILES[@]} files, $same render the same ($pages_total pages compared), $differ differ, $failed not saved"
