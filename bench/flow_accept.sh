#!/bin/bash
# Lays out a long flow document (headers with the running heading and a
# chapter-prefixed page number, a first-page header taller than half the
# body, "Page N of M" footers, a paragraph laid out by a group with
# advanced breaking (three lines kept at either end) that crosses a page,
# floats of every alignment, a page-anchored float behind the text, a
# page-spanning float, footnotes that continue on
# the next page under the document's own separator, an endnote, and a
# second section on landscape pages in two columns) into PDF with
# bench/flow_accept/FlowAccept.cpp, then checks the file: qpdf --check,
# every page rendered by pdftoppm, the page sizes of both sections, the
# running headings, the separator, the lines of the advanced-breaking
# paragraph on each of its pages, and the first and last words of each
# page from pdftotext. When an office suite (soffice) is installed the
# same content, as HTML converted to ODT and then PDF (with a private
# profile in the work folder), is compared by page count and first and
# last words.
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
portrait=$(pdfinfo -f 1 -l "$pages" "$work/flow.pdf" | grep -c 'size: *612 x 792' || true)
landscape=$(pdfinfo -f 1 -l "$pages" "$work/flow.pdf" | grep -c 'size: *792 x 612' || true)
echo "portrait=$portrait landscape=$landscape"
[ "$landscape" -ge 1 ] || { echo "the landscape section has no page" >&2; exit 1; }
text=$(pdftotext "$work/flow.pdf" -)
grep -q 'Chapter 2' <<<"$text" || { echo "no running heading" >&2; exit 1; }
grep -q -- '- - - notes' <<<"$text" || { echo "no note separator" >&2; exit 1; }
grep -q 'Endnote:' <<<"$text" || { echo "no endnote" >&2; exit 1; }
echo "running headings: $(grep -c '^Chapter' <<<"$text") lines; separators: $(grep -c -- '- - - notes' <<<"$text")"
words_of() {
  local file=$1 p=$2
  pdftotext -f "$p" -l "$p" "$file" - | tr -s '[:space:]' '\n' | grep -v '^$' || true
}
# The advanced-breaking paragraph: its words are "guarded0" ... "guarded259".
guarded_pages=()
for ((p = 1; p <= pages; ++p)); do
  n=$(pdftotext -f "$p" -l "$p" "$work/flow.pdf" - | grep -c 'guarded[0-9]' || true)
  [ "$n" -gt 0 ] && guarded_pages+=("$p:$n")
done
echo "advanced-breaking paragraph: page:lines ${guarded_pages[*]}"
[ "${#guarded_pages[@]}" -ge 2 ] || { echo "the advanced-breaking paragraph does not cross a page" >&2; exit 1; }
for entry in "${guarded_pages[0]}" "${guarded_pages[-1]}"; do
  [ "${entry#*:}" -ge 3 ] || { echo "fewer than three lines of the guarded paragraph on page ${entry%%:*}" >&2; exit 1; }
done
for ((p = 1; p <= pages; ++p)); do
  words=$(words_of "$work/flow.pdf" "$p")
  [ -n "$words" ] || { echo "page $p has no text" >&2; exit 1; }
  printf '%3d %-16s ... %s\n' "$p" "$(head -1 <<<"$words")" "$(tail -1 <<<"$words")"
done
if command -v soffice >/dev/null; then
  "$program" "$work/again.pdf" "$units" "$work/flow.html" >/dev/null
  profile="-env:UserInstallation=file://$work/office_profile"
  soffice "$profile" --headless --convert-to odt --outdir "$work" "$work/flow.html" >/dev/null 2>&1
  soffice "$profile" --headless --convert-to pdf --outdir "$work/office" "$work/flow.odt" >/dev/null 2>&1
  office_pages=$(pdfinfo "$work/office/flow.pdf" | awk '/^Pages:/ {print $2}')
  echo "office suite: pages=$office_pages (ours $pages)"
  for ((p = 1; p <= office_pages; ++p)); do
    words=$(words_of "$work/office/flow.pdf" "$p")
    printf 'office %3d %-16s ... %s\n' "$p" "$(head -1 <<<"$words")" "$(tail -1 <<<"$words")"
  done
else
  echo "office suite: soffice is not installed, no comparison"
fi
