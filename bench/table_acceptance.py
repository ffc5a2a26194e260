#!/usr/bin/env python3
"""The table features in one document, laid out by dravik's flow engine and
by LibreOffice from the same content written as HTML and as ODT.

bench/table_acceptance/TableAcceptance.cpp builds the document (a 300-row
table with a repeated header, three rows kept together, a row that begins a
new page, a cell merged down over a page break, a cell holding a float,
auto-fit columns, a table nested three deep) and writes it as PDF. This
script checks the PDF with qpdf, renders it with pdftoppm, reads where the
marked rows landed with pdftotext, and prints the page counts of all
three. The HTML and the ODT set their text in 11 pt DejaVu Sans, the size
and face of the engine's default text. The ODT states the features in the word processor's own terms
(repeated header rows, a row that breaks before it, rows that do not split,
a cell spanning rows, a frame anchored in a cell, nested tables).

    bench/table_acceptance.py <release build dir> [out dir]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from xml.sax.saxutils import escape
from flow_peers import pdf_pages, soffice_to_pdf

ROWS, COLUMNS, MERGE_ROWS = 300, 4, 6
GROUP, BREAK, MERGE = 46, 120, 165


def cell_text(r, c):
    if r == BREAK and c == 0:
        return "break before"
    if r == 7 and c == 3:
        return "float in cell"
    return "r%dc%d" % (r, c)


def make_html():
    out = ['<!DOCTYPE html><html><head><meta charset="utf-8"><style>'
           '@page { size: 8.5in 11in; margin: 1in } body { margin: 0; font: 11pt "DejaVu Sans" } '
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


ODF_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
          'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
          'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3"')


def odt_cell(content, extra=""):
    return '<table:table-cell table:style-name="C"%s office:value-type="string">%s</table:table-cell>' % (extra, content)


def odt_p(text):
    return "<text:p>%s</text:p>" % escape(text)


def odt_table(name, rows, columns, width="6.5in", page_break=False):
    """A bordered table of `rows` (lists of cell XML) over `columns` equal
    columns; `width` None lets the table take its columns' widths."""
    props = 'style:width="%s" table:align="left"' % width if width else 'table:align="left"'
    if page_break:
        props += ' fo:break-before="page"'
    style = ('<style:style style:name="%s" style:family="table"><style:table-properties %s/></style:style>'
             % (name, props))
    body = ['<table:table table:name="%s" table:style-name="%s">' % (name, name),
            '<table:table-column table:number-columns-repeated="%d"/>' % columns]
    body += rows
    body.append("</table:table>")
    return style, "".join(body)


def make_odt(path):
    """The same document as an ODT: a zip of the mimetype, the manifest, the
    page and default text styles, and the content."""
    auto = ['<style:style style:name="C" style:family="table-cell"><style:table-cell-properties '
            'fo:border="0.5pt solid #000000" fo:padding="0in"/></style:style>',
            '<style:style style:name="RKeep" style:family="table-row"><style:table-row-properties '
            'fo:keep-together="always"/></style:style>',
            '<style:style style:name="Fr" style:family="graphic"><style:graphic-properties style:wrap="parallel" '
            'fo:background-color="#888888" fo:border="none" fo:padding="0in" style:vertical-pos="top" '
            'style:vertical-rel="paragraph" style:horizontal-pos="left" style:horizontal-rel="paragraph"/>'
            '</style:style>']
    # The word processor breaks tables, not rows, before a page: the table
    # ends before the break row and goes on in a second table that breaks
    # before itself and repeats the same header row.
    header = ['<table:table-header-rows><table:table-row>']
    header += [odt_cell(odt_p("Column %d" % (c + 1))) for c in range(COLUMNS)]
    header.append("</table:table-row></table:table-header-rows>")
    parts, rows = [], list(header)
    for r in range(1, ROWS):
        style = ""
        if r == BREAK:
            parts.append(rows)
            rows = list(header)
        elif GROUP <= r <= GROUP + 2:
            style = ' table:style-name="RKeep"'
        cells = []
        for c in range(COLUMNS):
            if c == 0 and MERGE < r < MERGE + MERGE_ROWS:
                cells.append("<table:covered-table-cell/>")
            elif c == 0 and r == MERGE:
                cells.append(odt_cell(odt_p("merged over %d rows" % MERGE_ROWS),
                                      ' table:number-rows-spanned="%d"' % MERGE_ROWS))
            elif r == 7 and c == 3:
                cells.append(odt_cell('<text:p><draw:frame draw:style-name="Fr" text:anchor-type="paragraph" '
                                      'svg:width="30pt" svg:height="30pt"><draw:text-box/></draw:frame>'
                                      'float in cell</text:p>'))
            else:
                cells.append(odt_cell(odt_p(cell_text(r, c))))
        rows.append("<table:table-row%s>%s</table:table-row>" % (style, "".join(cells)))
    parts.append(rows)
    tables = [odt_table("Long%d" % i, part, COLUMNS, page_break=i > 0) for i, part in enumerate(parts)]
    long_style, long_table = "".join(t[0] for t in tables), "".join(t[1] for t in tables)
    fit_rows = []
    for line in (("a", "a somewhat longer text", "mid text"),
                 ("bb", "short", "the widest cell of this auto-fit table by far"), ("c", "x", "y")):
        fit_rows.append("<table:table-row>%s</table:table-row>" % "".join(odt_cell(odt_p(t)) for t in line))
    fit_style, fit_table = odt_table("Fit", fit_rows, 3, width=None)
    styles, inner = [long_style, fit_style], odt_p("innermost")
    for depth in (3, 2, 1):
        st, inner = odt_table("Nest%d" % depth, ["<table:table-row>%s%s</table:table-row>" % (
            odt_cell(odt_p("level %d" % depth)), odt_cell(inner))], 2)
        styles.append(st)
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s><office:automatic-styles>%s'
               '</office:automatic-styles><office:body><office:text>%s%s%s%s%s%s</office:text></office:body>'
               '</office:document-content>' % (ODF_NS, "".join(auto + styles), odt_p("Table features"), long_table,
                                               odt_p("Auto-fit columns"), fit_table, odt_p("Nested three deep"),
                                               inner))
    page = ('<?xml version="1.0" encoding="UTF-8"?><office:document-styles %s><office:styles>'
            '<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" '
            'fo:margin-bottom="0in"/><style:text-properties style:font-name="DejaVu Sans" fo:font-family="\'DejaVu Sans\'" '
            'fo:font-size="11pt"/></style:default-style></office:styles><office:automatic-styles>'
            '<style:page-layout style:name="Letter"><style:page-layout-properties fo:page-width="8.5in" '
            'fo:page-height="11in" fo:margin-top="1in" fo:margin-bottom="1in" fo:margin-left="1in" '
            'fo:margin-right="1in"/></style:page-layout></office:automatic-styles><office:master-styles>'
            '<style:master-page style:name="Standard" style:page-layout-name="Letter"/></office:master-styles>'
            '</office:document-styles>' % ODF_NS)
    manifest = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
                'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">'
                '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/'
                'vnd.oasis.opendocument.text"/><manifest:file-entry manifest:full-path="content.xml" '
                'manifest:media-type="text/xml"/><manifest:file-entry manifest:full-path="styles.xml" '
                'manifest:media-type="text/xml"/></manifest:manifest>')
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text", zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml", manifest, zipfile.ZIP_DEFLATED)
        z.writestr("styles.xml", page, zipfile.ZIP_DEFLATED)
        z.writestr("content.xml", content, zipfile.ZIP_DEFLATED)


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
        os.makedirs(where, exist_ok=True)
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
            theirs, _ = report("lo-html", lo_pdf)
            odt = os.path.join(where, "tables_odt.odt")  # its PDF must not replace the HTML one
            make_odt(odt)
            odt_pdf, _ = soffice_to_pdf(where, odt)
            theirs_odt, _ = report("lo-odt", odt_pdf)
            print("page counts: dravik %d, LibreOffice from HTML %d, from ODT %d" % (ours, theirs, theirs_odt))
        ok = check.returncode == 0 and ppm.returncode == 0 and rendered == ours
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
