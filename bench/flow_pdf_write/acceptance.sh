#!/bin/bash
# The flow writer's acceptance: the free-text page of
# zel_flow_freetext_fixture rendered by ours (render_page) and by pdftoppm
# at 150 dpi, scored by rastercompare. Run from the checkout, after a
# Release build with -DZEL_BUILD_BENCH=ON:
#   bench/flow_pdf_write/acceptance.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build-release}
work=$(mktemp -d /tmp/flow-acceptance.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pdf"
"$build/bench/zel_flow_freetext_fixture" "$work/pdf/freetext.pdf"
qpdf --check "$work/pdf/freetext.pdf" >/dev/null
. "$here/bench/flow_pdf_write/score_pages.sh"
score_pages "$build" "$work"
