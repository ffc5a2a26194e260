# Sourced by the acceptance scripts: score_pages BUILD WORK scores the PDFs in
# WORK/pdf, rendered by ours (render_page) against pdftoppm at 150 dpi with
# mutool beside it, through rastercompare. The fidelity tools sit beside the
# checkout (or beside the folder of work trees); RASTERCOMPARE names them
# elsewhere.
score_pages() {
  local build=$1 work=$2 root rc=${RASTERCOMPARE:-} d
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  for d in "$root/../shared" "$root/../../shared"; do
    [ -z "$rc" ] && [ -x "$d/tools/fidelity/rastercompare" ] && rc="$d/tools/fidelity/rastercompare"
  done
  [ -n "$rc" ] || { echo "rastercompare not found; set RASTERCOMPARE" >&2; return 1; }
  "$rc" -c cmd,mutool --cmd "$build/bench/render_page {pdf} {page} {dpi} {out}" \
    -r 150 -w "$work/rc" "$work/pdf"
}
