#!/usr/bin/env python3
"""Flow line building against LibreOffice and wkhtmltopdf on one text.

bench/flow_lines/FlowLines.cpp lays out blocks of six justified paragraphs
of British English words (each with a bold span, automatic hyphenation),
a tab line, a Hebrew and a CJK paragraph, at two lengths, into a handler
that only counts lines. The peers convert the same text as HTML (the tool
writes it). CPU milliseconds per 1,000 lines come from the difference of
the two lengths; the peers' lines are the non-empty lines pdftotext reads.

    bench/flow_lines.py <release build dir> [short blocks] [long blocks]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from flow_peers import pdf_pages, soffice_to_pdf, wkhtml_to_pdf


def pdf_lines(path):
    text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True).stdout
    return sum(1 for line in text.splitlines() if line.strip())


def run_ours(build, blocks, html):
    exe = os.path.join(build, "bench", "zel_flow_lines")
    out = subprocess.run([exe, str(blocks), "3", html], capture_output=True, text=True, check=True).stdout
    m = re.search(r"pages=(\d+) lines=(\d+) cpu_ms=([\d.]+)", out)
    return int(m.group(1)), int(m.group(2)), float(m.group(3))


def run_soffice(tmp, html):
    pdf, cpu = soffice_to_pdf(tmp, html)
    return pdf_pages(pdf), pdf_lines(pdf), cpu


def run_wkhtml(tmp, html):
    pdf = os.path.splitext(html)[0] + ".wk.pdf"
    cpu = wkhtml_to_pdf(html, pdf)
    return pdf_pages(pdf), pdf_lines(pdf), cpu


def per_k_lines(a, b):
    (_, la, ta), (_, lb, tb) = a, b
    return (tb - ta) * 1000.0 / (lb - la) if lb != la else float("nan")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
    short = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    long_ = int(sys.argv[3]) if len(sys.argv) > 3 else 210
    results = {}
    with tempfile.TemporaryDirectory() as tmp:
        html = {n: os.path.join(tmp, "text%d.html" % n) for n in (short, long_)}
        results["dravik"] = (run_ours(build, short, html[short]), run_ours(build, long_, html[long_]))
        if shutil.which("soffice"):
            run_soffice(tmp, html[short])  # the profile is made once, outside the timing
            results["soffice"] = (run_soffice(tmp, html[short]), run_soffice(tmp, html[long_]))
        if shutil.which("wkhtmltopdf"):
            results["wkhtmltopdf"] = (run_wkhtml(tmp, html[short]), run_wkhtml(tmp, html[long_]))
    for name, (a, b) in results.items():
        print("%-12s pages %4d / %4d  lines %6d / %6d  cpu ms %9.1f / %9.1f  per 1000 lines %.3f ms" %
              (name, a[0], b[0], a[1], b[1], a[2], b[2], per_k_lines(a, b)))
    ours = per_k_lines(*results["dravik"])
    peers = {n: per_k_lines(*r) for n, r in results.items() if n != "dravik" and per_k_lines(*r) == per_k_lines(*r)}
    for name, value in peers.items():
        print("ratio dravik / %s per line = %.4f" % (name, ours / value))
    if peers:
        fastest = min(peers, key=peers.get)
        print("fastest peer %s: ratio %.4f (target <= 0.5)" % (fastest, ours / peers[fastest]))


if __name__ == "__main__":
    main()
