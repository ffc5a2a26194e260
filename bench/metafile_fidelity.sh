#!/bin/bash
# Fidelity of the metafile converter: Inkscape converts every fixture of
# tests/data/metafiles to PDF (its own reading of the metafile); rastercompare
# renders those PDFs with pdftoppm and scores against them our conversion of
# the same metafile (bench/metafile_render.sh), rendered with pdftoppm too.
#   bench/metafile_fidelity.sh [WORK_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d /tmp/metafile-fidelity.XXXXXX)}
mkdir -p "$work/pdf"
command -v inkscape >/dev/null || { echo "inkscape is not installed" >&2; exit 1; }
for f in "$here"/tests/data/metafiles/*.emf "$here"/tests/data/metafiles/*.wmf; do
  inkscape "$f" --export-type=pdf --export-filename="$work/pdf/$(basename "$f").pdf" >/dev/null 2>&1 ||
    echo "inkscape failed on $f" >&2
done
"${RASTERCOMPARE:-/work/shared/tools/fidelity/rastercompare}" -c cmd \
  --cmd "$here/bench/metafile_render.sh {pdf} {page} {dpi} {out}" -r 72 -n 1 -j 4 -w "$work/rc" "$work/pdf"
