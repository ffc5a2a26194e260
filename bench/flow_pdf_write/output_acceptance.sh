#!/bin/bash
# The flow output's acceptance page of zel_flow_output_fixture (text with
# Hebrew, inline image and box, tab stops with leaders, math-alphabet text,
# boxes with a background picture and rounded corners, a QR code, metadata
# and a comment thread): qpdf --check, the metadata through pdfinfo, the
# words in reading order through pdftotext, and
# ours (render_page) against pdftoppm at 150 dpi scored by rastercompare,
# with mutool beside it. Run from the checkout, after a Release build with
# -DZEL_BUILD_BENCH=ON:
#   bench/flow_pdf_write/output_acceptance.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build-release}
work=$(mktemp -d /tmp/flow-output-acceptance.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pdf"
"$build/bench/zel_flow_output_fixture" "$work/pdf/output.pdf"
qpdf --check "$work/pdf/output.pdf" >/dev/null
pdfinfo "$work/pdf/output.pdf" | grep -E '^(Title|Author|Subject|Keywords):'
pdftotext "$work/pdf/output.pdf" - | tr -s ' \n' ' ' | cut -c1-1400; echo
. "$here/bench/flow_pdf_write/score_pages.sh"
score_pages "$build" "$work"
