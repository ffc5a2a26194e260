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
# The fidelity tools sit beside the checkout (or beside the folder of work
# trees); RASTERCOMPARE names them elsewhere.
rc=${RASTERCOMPARE:-}
for d in "$here/../shared" "$here/../../shared"; do
  [ -z "$rc" ] && [ -x "$d/tools/fidelity/rastercompare" ] && rc="$d/tools/fidelity/rastercompare"
done
[ -n "$rc" ] || { echo "rastercompare not found; set RASTERCOMPARE" >&2; exit 1; }
"$rc" -c cmd,mutool --cmd "$build/bench/render_page {pdf} {page} {dpi} {out}" \
  -r 150 -w "$work/rc" "$work/pdf"
