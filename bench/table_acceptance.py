#!/usr/bin/env python3
"""The table features in one document, laid out by dravik's flow engine and
by LibreOffice from the same content as HTML.

bench/table_acceptance/TableAcceptance.cpp builds the document (a 300-row
table with a repeated header, three rows kept together, a row that begins a
new page, a cell merged down over a page break, a cell holding a float,
auto-fit columns, a table nested three deep) and writes it as PDF. This
script checks the PDF with qpdf, renders it with pdftoppm, reads where the
marked rows landed with pdftotext, and prints the page counts of both.

    bench/table_acceptance.py <release build dir> [out dir]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from flow_peers import pdf_pages, soffice_to_pdf

ROWS, COLUMNS, MERGE_ROWS = 300, 4, 6
GROUP, BREAK, MERGE = 42, 120, 163


def cell_text(r, c):
    if r == BREAK and c == 0:
        return "break before"
    if r == 7 and c == 3:
        return "float in cell"
    return "r%dc%d" % (r, c)


def make_html():
    out = ['<!DOCTYPE html><html><head><meta charset="utf-8"><style>'
           '@page { size: 8.5in 11in; margin: 1in } body { margin: 0; font: 12pt "DejaVu Sans" } '
           'table { border-collapse: collapse } thead { display: table-header-group } '
           'td, th { border: 0.5pt solid black; padding: 0; font-weight: normal; text-align: left; vertical-align: top }'
           '</style></head><body><p>Table features</p><table style="width:100%"><thead><tr>']
    out += ["<th>Column %d</th>" % (c + 1) for c in range(COLUMNS)]
    out.append("</tr></thead><tbody>\n")
    for r in range(1, ROWS):
        style = ""
        if r == BREAK:
            style = ' style="page-break-before: always"'
        if GROUP <= r <= GROUP + 2:
            style = ' style="page-break-inside: avoid; page-break-after: %s"' % ("avoid" if r < GROUP + 2 else "auto")
        cells = []
        for c in range(COLUMNS):
            if c == 0 and MERGE < r < MERGE + MERGE_ROWS:
                continue
            if c == 0 and r == MERGE:
                cells.append('<td rowspan="%d">merged over %d rows</td>' % (MERGE_ROWS, MERGE_ROWS))
            elif r == 7 and c == 3:
                cells.append('<td><div style="float:left;width:30pt;height:30pt;background:#888"></div>'
                             'float in cell</td>')
            else:
                cells.append("<td>%s</td>" % cell_text(r, c))
        out.append("<tr%s>%s</tr>\n" % (style, "".join(cells)))
    out.append("</tbody></table><p>Auto-fit columns</p><table>")
    for line in (("a", "a somewhat longer text", "mid text"),
                 ("bb", "short", "the widest cell of this auto-fit table by far"), ("c", "x", "y")):
        out.append("<tr>" + "".join("<td>%s</td>" % t for t in line) + "</tr>")
    out.append("</table><p>Nested three deep</p>")
    out.append('<table style="width:100%"><tr><td>level 1</td><td><table style="width:100%"><tr><td>level 2</td><td>'
               '<table style="width:100%"><tr><td>level 3</td><td>innermost</td></tr></table>'
               '</td></tr></table></td></tr></table>')
    out.append("</body></html>\n")
    return "".join(out)


def page_of(pages_text, needle):
    for i, text in enumerate(pages_text):
        if re.search(r"(?<![\w])%s(?![\w])" % re.escape(needle), text):
            return i + 1
    return -1


def pages_text(pdf, count):
    return [subprocess.run(["pdftotext", "-f", str(p), "-l", str(p), "-layout", pdf, "-"], capture_output=True,
                           text=True).stdout for p in range(1, count + 1)]


def report(name, pdf):
    count = pdf_pages(pdf)
    texts = pages_text(pdf, count)
    headers = sum(1 for t in texts if "Column 1" in t)
    group = [page_of(texts, "r%dc1" % r) for r in range(GROUP, GROUP + 3)]
    before_break = page_of(texts, "r%dc1" % (BREAK - 1))
    at_break = page_of(texts, "break before")
    merge = [page_of(texts, "r%dc1" % r) for r in range(MERGE, MERGE + MERGE_ROWS)]
    print("%-10s pages %3d  header on %d pages  kept rows %d-%d on pages %s  row %d on page %d after page %d"
          "  merged rows on pages %s" % (name, count, headers, GROUP, GROUP + 2, group, BREAK, at_break,
                                         before_break, merge))
    return count, texts


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
    out_dir = sys.argv[2] if len(sys.argv) > 2 else None
    with tempfile.TemporaryDirectory() as tmp:
        where = out_dir or tmp
        pdf = os.path.join(where, "tables.pdf")
        exe = os.path.join(build, "bench", "zel_table_acceptance")
        out = subprocess.run([exe, pdf, str(GROUP), str(BREAK), str(MERGE)], capture_output=True, text=True,
                             check=True).stdout
        print(out.strip())
        check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
        print("qpdf --check: exit %d, %s" % (check.returncode, check.stdout.strip().splitlines()[-1]))
        ppm = subprocess.run(["pdftoppm", "-r", "50", "-png", pdf, os.path.join(where, "page")], capture_output=True)
        rendered = len([f for f in os.listdir(where) if f.startswith("page") and f.endswith(".png")])
        print("pdftoppm: exit %d, %d pages rendered" % (ppm.returncode, rendered))
        ours, _ = report("dravik", pdf)
        if shutil.which("soffice"):
            html = os.path.join(where, "tables_lo.html")
            with open(html, "w") as f:
                f.write(make_html())
            lo_pdf, _ = soffice_to_pdf(where, html)
            theirs, _ = report("soffice", lo_pdf)
            print("page counts: dravik %d, LibreOffice %d" % (ours, theirs))
        ok = check.returncode == 0 and ppm.returncode == 0 and rendered == ours
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
