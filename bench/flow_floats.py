#!/usr/bin/env python3
"""Floats through the flow engine against wkhtmltopdf and LibreOffice.

Lays out the document of bench/flow_floats/FlowFloats.cpp (--engine): per
page a paragraph, a 150 x 110 pt float on the left with a paragraph beside
it, one on the right with a paragraph beside it, and a footnote, at 20 and
200 pages' worth of content. The peers convert the same content as HTML
with CSS floats (LibreOffice headless `--convert-to pdf` with its footnote
markup; wkhtmltopdf has no footnotes, so its notes are plain paragraphs).
Every run measures CPU time (of the child processes); the CPU per page is
the difference of the two lengths divided by the difference of their page
counts, so start-up costs drop out. The replay mode of the same binary
gives the time of the float services alone, printed as their share of the
engine's time per page.

    bench/flow_floats.py <release build dir>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from flow_peers import pdf_pages, soffice_to_pdf, wkhtml_to_pdf


def words(unit, part, count):
    out = []
    for i in range(count):
        stem = "floating" if i % 7 == 0 else "text" if i % 3 == 0 else "word"
        out.append("%s%dx%dy%d" % (stem, unit, part, i))
    return " ".join(out)


def make_html(units, footnotes):
    out = ['<!DOCTYPE html><html><head><meta charset="utf-8"><style>'
           '@page { size: 8.5in 11in; margin: 1in } body { margin: 0; font: 12pt "DejaVu Sans", sans-serif } '
           'p { margin: 0 } .l { float: left; width: 150pt; height: 110pt; background: #888 } '
           '.r { float: right; width: 150pt; height: 110pt; background: #888 }'
           '</style></head><body>\n']
    notes = []
    for u in range(units):
        out.append("<p>%s</p>\n" % words(u, 0, 30))
        out.append('<div class="l"></div><p>%s</p>\n' % words(u, 1, 90))
        out.append('<div class="r"></div><p>%s</p>\n' % words(u, 2, 90))
        n = u + 1
        if footnotes:
            out.append('<p><a class="sdfootnoteanc" name="sdfootnote%danc" href="#sdfootnote%dsym"><sup>%d</sup></a></p>\n'
                       % (n, n, n))
            notes.append('<div id="sdfootnote%d"><p><a class="sdfootnotesym" name="sdfootnote%dsym" '
                         'href="#sdfootnote%danc">%d</a> note%d</p></div>\n' % (n, n, n, n, u))
        else:
            out.append("<p>note%d</p>\n" % u)
    out += notes
    out.append("</body></html>\n")
    return "".join(out)


def run_ours(exe, tmp, units):
    out = subprocess.run([exe, "--engine", str(units), os.path.join(tmp, "ours%d.pdf" % units)],
                         capture_output=True, text=True, check=True).stdout
    m = re.search(r"pages=(\d+) cpu_ms=([\d.]+)", out)
    return int(m.group(1)), float(m.group(2))


def run_soffice(tmp, units):
    html = os.path.join(tmp, "doc%d.html" % units)
    with open(html, "w") as f:
        f.write(make_html(units, True))
    pdf, cpu = soffice_to_pdf(tmp, html)
    return pdf_pages(pdf), cpu


def run_wkhtml(tmp, units):
    html = os.path.join(tmp, "wk%d.html" % units)
    with open(html, "w") as f:
        f.write(make_html(units, False))
    pdf = os.path.join(tmp, "wk%d.pdf" % units)
    cpu = wkhtml_to_pdf(html, pdf, ["--disable-smart-shrinking"])
    return pdf_pages(pdf), cpu


def per_page(a, b):
    (pa, ta), (pb, tb) = a, b
    return (tb - ta) / (pb - pa) if pb != pa else float("nan")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
    exe = os.path.join(build, "bench", "flow_floats_bench")
    short, long_ = 20, 200
    results = {}
    with tempfile.TemporaryDirectory() as tmp:
        results["ours"] = (run_ours(exe, tmp, short), run_ours(exe, tmp, long_))
        if shutil.which("wkhtmltopdf"):
            results["wkhtmltopdf"] = (run_wkhtml(tmp, short), run_wkhtml(tmp, long_))
        if shutil.which("soffice"):
            run_soffice(tmp, 1)  # the profile is made once, outside the timing
            results["soffice"] = (run_soffice(tmp, short), run_soffice(tmp, long_))
    for name, (a, b) in results.items():
        print("%-12s pages %4d / %4d  cpu ms %9.1f / %9.1f  per page %.4f ms" % (name, a[0], b[0], a[1], b[1],
                                                                                  per_page(a, b)))
    ours = per_page(*results["ours"])
    for name in results:
        if name != "ours":
            print("ratio ours / %s = %.4f" % (name, ours / per_page(*results[name])))
    peers = {n: per_page(*r) for n, r in results.items() if n != "ours"}
    if peers:
        fastest = min(peers, key=peers.get)
        print("ratio ours / %s (faster peer) = %.4f (target <= 1.0)" % (fastest, ours / peers[fastest]))
    replay = subprocess.run([exe, str(results["ours"][1][0])], capture_output=True, text=True).stdout
    m = re.search(r"CPU ms per page\s+([\d.]+)", replay)
    b = re.search(r"bounding finder share\s+([\d.]+)%", replay)
    if m and ours > 0:
        services = float(m.group(1))
        print("float services alone (replay) %.4f ms per page: %.1f%% of the engine's; bounding finder %.1f%% of that"
              % (services, 100.0 * services / ours, float(b.group(1)) if b else float("nan")))


if __name__ == "__main__":
    main()
