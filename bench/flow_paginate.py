#!/usr/bin/env python3
"""Flow pagination against LibreOffice and wkhtmltopdf on one document.

Generates the document of bench/flow_paginate/FlowPaginate.cpp at 50 and
500 pages: a header and a footer with page fields, a first page with a
two-column section of twelve 50 pt blocks and three 100 pt blocks, then six
100 pt blocks a page, one with a float (100 x 100 pt) beside it and a
footnote after it. The peers convert the same document as HTML with blocks
of the same sizes (LibreOffice headless `--convert-to pdf`, and wkhtmltopdf
when installed; wkhtmltopdf has no footnotes). Every run measures CPU time
(of the child processes for the peers); the CPU per page is the difference
of the two lengths divided by the difference of their page counts.

    bench/flow_paginate.py <release build dir>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from flow_peers import pdf_pages, soffice_to_pdf, wkhtml_to_pdf

BLOCK_PNG = ("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")

# Paragraphs without spacing. LibreOffice reads margins only with a unit
# ("0" alone leaves its HTML paragraph spacing of 0.5 cm under every block).
TIGHT = "margin-top:0pt;margin-bottom:0pt;padding:0pt;line-height:100%"


def line(height_pt):
    """A paragraph exactly height_pt tall (fixed line spacing, no margins)."""
    return "margin-top:0pt;margin-bottom:0pt;padding:0pt;line-height:%dpt" % height_pt


def block(height_pt, width="468pt"):
    return ('<p style="%s"><img style="width:%s;height:%dpt" src="data:image/png;base64,%s"></p>\n'
            % (TIGHT, width, height_pt, BLOCK_PNG))


def make_html(pages, footnotes):
    """The bench document as HTML. With footnotes (the LibreOffice form) the
    page is laid out as the flow engine's: the header and the footer stand
    36 pt from the edges in 36 pt tall areas, so the body keeps the 648 pt
    between the one-inch margins; each note is one 20 pt paragraph, as the
    engine's notes are 20 pt blocks."""
    margin = "36pt 1in" if footnotes else "1in"
    out = ['<!DOCTYPE html><html><head><meta charset="utf-8"><style>'
           '@page { size: 8.5in 11in; margin: %s } body { margin: 0 } '
           '.float { float: right; width: 100pt; height: 100pt; background: #888 }'
           '</style></head><body>\n' % margin]
    if footnotes:
        out.append('<div title="header"><p style="%s"><sdfield type=PAGE subtype=RANDOM format=PAGE>1</sdfield>'
                   '</p></div>\n' % line(36))
    # The two-column section (two columns of six 50 pt blocks, 300 pt tall)
    # stands as six 50 pt blocks: the same height, and the per-page figure
    # below does not depend on the first page.
    out += [block(50)] * 6
    note = 0
    blocks = 3 + 6 * (pages - 1)
    notes = []
    for i in range(blocks):
        page_start = i >= 3 and (i - 3) % 6 == 0
        if page_start:
            out.append('<p style="margin:0pt;page-break-before:always;line-height:0"></p>\n')
        if i % 6 == 1:
            # The float at the right and the block narrowed beside it, as
            # the flow engine places them.
            out.append('<p style="%s"><img style="float:right;width:100pt;height:100pt" '
                       'src="data:image/png;base64,%s"><img style="width:368pt;height:100pt" '
                       'src="data:image/png;base64,%s"></p>\n' % (TIGHT, BLOCK_PNG, BLOCK_PNG))
        else:
            out.append(block(100))
        if i % 6 == 1 and footnotes:
            note += 1
            out.append('<p style="%s"><a class="sdfootnoteanc" name="sdfootnote%danc" '
                       'href="#sdfootnote%dsym"><sup>%d</sup></a></p>\n' % (line(1), note, note, note))
            notes.append('<div id="sdfootnote%d"><p style="%s"><a class="sdfootnotesym" name="sdfootnote%dsym" '
                         'href="#sdfootnote%danc">%d</a></p></div>\n' % (note, line(20), note, note, note))
    out += notes
    if footnotes:
        out.append('<div title="footer"><p style="%s"><sdfield type=DOCSTAT subtype=PAGE format=PAGE>1</sdfield>'
                   '</p></div>\n' % line(36))
    out.append('</body></html>\n')
    return "".join(out)


def run_ours(build, pages):
    exe = os.path.join(build, "bench", "flow_paginate_bench")
    out = subprocess.run([exe, str(pages), "3"], capture_output=True, text=True, check=True).stdout
    m = re.search(r"pages=(\d+) cpu_ms=([\d.]+)", out)
    return int(m.group(1)), float(m.group(2))


def run_soffice(tmp, pages):
    html = os.path.join(tmp, "doc%d.html" % pages)
    with open(html, "w") as f:
        f.write(make_html(pages, True))
    pdf, cpu = soffice_to_pdf(tmp, html)
    return pdf_pages(pdf), cpu


def run_wkhtml(tmp, pages):
    html = os.path.join(tmp, "wk%d.html" % pages)
    with open(html, "w") as f:
        f.write(make_html(pages, False))
    pdf = os.path.join(tmp, "wk%d.pdf" % pages)
    cpu = wkhtml_to_pdf(html, pdf, ["--header-center", "[page]", "--footer-center", "[topage]"])
    return pdf_pages(pdf), cpu


def per_page(a, b):
    (pa, ta), (pb, tb) = a, b
    return (tb - ta) / (pb - pa) if pb != pa else float("nan")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
    short, long_ = 50, 500
    results = {}
    results["ours"] = (run_ours(build, short), run_ours(build, long_))
    with tempfile.TemporaryDirectory() as tmp:
        if shutil.which("soffice"):
            run_soffice(tmp, 2)  # the profile is made once, outside the timing
            results["soffice"] = (run_soffice(tmp, short), run_soffice(tmp, long_))
        if shutil.which("wkhtmltopdf"):
            results["wkhtmltopdf"] = (run_wkhtml(tmp, short), run_wkhtml(tmp, long_))
    for name, (a, b) in results.items():
        print("%-12s pages %4d / %4d  cpu ms %9.1f / %9.1f  per page %.4f ms" % (name, a[0], b[0], a[1], b[1],
                                                                                  per_page(a, b)))
    ours = per_page(*results["ours"])
    peers = {n: per_page(*r) for n, r in results.items() if n != "ours" and per_page(*r) == per_page(*r)}
    if peers:
        fastest = min(peers, key=peers.get)
        print("ratio ours / %s (fastest peer) = %.5f (target <= 0.5)" % (fastest, ours / peers[fastest]))
    if "soffice" in results:
        same = results["soffice"][0][0] == results["ours"][0][0] and results["soffice"][1][0] == results["ours"][1][0]
        print("page counts equal LibreOffice's: %s" % ("yes" if same else "no"))


if __name__ == "__main__":
    main()
