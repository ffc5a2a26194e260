#!/bin/bash
# Lays out the line features into one PDF page with
# bench/lines_accept/LinesAccept.cpp (a paragraph on both sides of a
# centred float, boxes and an image as line pieces, tab leaders, math
# alphabets, a justified underlined paragraph, Hebrew inside English, a box
# with a picture and rounded corners, the document's metadata, numbered
# lines), then checks the file: qpdf --check, the metadata through pdfinfo,
# the words in reading order from pdftotext, the float's lines holding
# words on both sides of it, and the page rendered by pdftoppm and by the
# library's rasterizer (bench/render_page), scored against each other by
# ../shared/tools/fidelity/rastercompare when it is there.
#
#   bench/lines_accept.sh [build-dir]
set -euo pipefail
build=${1:-build-release}
program="$build/bench/lines_accept_bench"
render="$build/bench/render_page"
for exe in "$program" "$render"; do
  [ -x "$exe" ] || { echo "build $exe first: ninja -C $build lines_accept_bench render_page" >&2; exit 2; }
done
for tool in qpdf pdftoppm pdftotext pdfinfo; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install qpdf poppler-utils)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
pdf="$work/in/lines.pdf"
"$program" "$pdf"
qpdf --check "$pdf" >"$work/qpdf.txt" 2>&1 || { cat "$work/qpdf.txt"; echo "qpdf --check failed" >&2; exit 1; }
echo "qpdf --check: $(tail -1 "$work/qpdf.txt")"
info=$(pdfinfo "$pdf")
echo "pages=$(awk '/^Pages:/ {print $2}' <<<"$info")"
fail=0
expect_in() {  # a line of the text must match the pattern
  if grep -Eq "$2" <<<"$1"; then echo "ok: $3"; else echo "MISSING: $3" >&2; fail=1; fi
}
expect_in "$info" '^Title: +Line features$' "metadata title"
expect_in "$info" '^Author: +lines_accept$' "metadata author"
expect_in "$info" '^Subject: +flow lines$' "metadata subject"
text=$(pdftotext -layout "$pdf" -)
expect() { expect_in "$text" "$@"; }
expect '^ *1 +river stone window garden +centred float +letter harbour' "line 1 numbered, words left and right of the float"
expect '^ *[0-9]+ +boxes in a line: one +two +image +end' "boxes and an image between the words of a line"
expect '^ *[0-9]+ +Chapter one \.{10,}12 -{10,}3\.25' "right tab with dots, decimal tab with dashes"
expect $'^ *[0-9]+ +math: \xf0\x9d\x97\x91\xf0\x9d\x97\x92\xf0\x9d\x97\x93 \xf0\x9d\x95\xa9\xf0\x9d\x95\xaa\xf0\x9d\x95\xab' "sans-serif and double-struck math letters"
expect $'English before .*\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d.*and after' "Hebrew words in order inside the English line"
expect '^ *[0-9]+ +river stone window garden letter harbour quiet lamp river stone window$' "a justified underlined line"
expect '^ +inside the rounded box' "the box's text last, not numbered"
pdftoppm -r 100 -png "$pdf" "$work/pdftoppm"
"$render" "$pdf" 1 100 "$work/ours.png"
echo "rendered: pdftoppm $(ls "$work"/pdftoppm*.png | wc -l) page, render_page $(test -s "$work/ours.png" && echo 1 || echo 0) page"
rc=../shared/tools/fidelity/rastercompare
if [ -x "$rc" ]; then
  "$rc" -c cmd --cmd "$render {pdf} {page} {dpi} {out}" -r 100 -n 1 -w "$work/rc" "$work/in" 2>/dev/null | tail -4
  echo
fi
exit $fail
