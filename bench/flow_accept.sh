#!/bin/bash
# Lays out a long flow document (headers and footers with page fields,
# floats of every alignment, a page-anchored float behind the text, a
# page-spanning float, footnotes that continue on the next page) into PDF
# with bench/flow_accept/FlowAccept.cpp, then checks the file: qpdf --check,
# every page rendered by pdftoppm, and the first and last words of each
# page from pdftotext.
#
#   bench/flow_accept.sh [build-dir] [units]
set -euo pipefail
build=${1:-build-release}
units=${2:-40}
program="$build/bench/flow_accept_bench"
if [ ! -x "$program" ]; then
  echo "build $program first: ninja -C $build flow_accept_bench" >&2
  exit 2
fi
for tool in qpdf pdftoppm pdftotext pdfinfo; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install qpdf poppler-utils)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" "$work/flow.pdf" "$units"
qpdf --check "$work/flow.pdf" >"$work/qpdf.txt" 2>&1 || { cat "$work/qpdf.txt"; echo "qpdf --check failed" >&2; exit 1; }
echo "qpdf --check: $(tail -1 "$work/qpdf.txt")"
pages=$(pdfinfo "$work/flow.pdf" | awk '/^Pages:/ {print $2}')
pdftoppm -r 20 -png "$work/flow.pdf" "$work/page"
rendered=$(ls "$work"/page*.png | wc -l)
echo "pages=$pages rendered=$rendered"
[ "$pages" = "$rendered" ] || { echo "pdftoppm rendered $rendered of $pages pages" >&2; exit 1; }
for ((p = 1; p <= pages; ++p)); do
  words=$(pdftotext -f "$p" -l "$p" "$work/flow.pdf" - | tr -s '[:space:]' '\n' | grep -v '^$' || true)
  [ -n "$words" ] || { echo "page $p has no text" >&2; exit 1; }
  printf '%3d %-16s ... %s\n' "$p" "$(head -1 <<<"$words")" "$(tail -1 <<<"$words")"
done
