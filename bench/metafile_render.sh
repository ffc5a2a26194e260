#!/bin/bash
# rastercompare's command for metafiles: {pdf} is Inkscape's PDF of a fixture
# named <fixture>.pdf; converts that fixture with ours (METAFILE_TO_PDF, else
# the Release build's tool) and renders the page.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pdf=$1 page=$2 dpi=$3 out=$4
meta="$here/tests/data/metafiles/$(basename "$pdf" .pdf)"
tmp=$(mktemp /tmp/metafile-render.XXXXXX)
trap 'rm -f "$tmp" "$tmp.pdf"' EXIT
"${METAFILE_TO_PDF:-$here/build-release/bench/metafile_to_pdf}" -o "$tmp.pdf" "$meta" >/dev/null
pdftoppm -r "$dpi" -f "$page" -l "$page" -singlefile -png "$tmp.pdf" "${out%.png}"
