#!/usr/bin/env python3
"""Flow tables against wkhtmltopdf and LibreOffice on one generated table.

A 5,000-row, 6-column bordered table with a repeated header row; every
40th row merges its first two cells. The engine fills it from a template
(bench/flow_table/FlowTable.cpp: "insert_rows" over JSON rows), lays it
out and writes a PDF; the peers convert the same table as HTML. Every run
measures CPU time (of the child processes for the peers) and the page
count; the bench prints CPU milliseconds per page and dravik's ratios.

    bench/flow_table.py <release build dir> [rows]
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from flow_peers import pdf_pages, soffice_to_pdf, wkhtml_to_pdf

COLUMNS = 6


def cell_text(r, c):
    return "r%dc%d" % (r, c)


def make_rows(rows):
    data = []
    for r in range(rows):
        if r % 40 == 39:
            data.append([{"text": cell_text(r, 0), "col_span": 2}] + [cell_text(r, c) for c in range(2, COLUMNS)])
        else:
            data.append([cell_text(r, c) for c in range(COLUMNS)])
    return data


def make_html(rows):
    out = ['<!DOCTYPE html><html><head><meta charset="utf-8"><style>'
           '@page { size: 8.5in 11in; margin: 1in } body { margin: 0; font: 12pt "DejaVu Sans" } '
           'table { border-collapse: collapse; width: 100% } thead { display: table-header-group } '
           'td, th { border: 0.5pt solid black; padding: 0; font-weight: normal; text-align: left }'
           '</style></head><body><table><thead><tr>']
    out += ["<th>Column %d</th>" % (c + 1) for c in range(COLUMNS)]
    out.append("</tr></thead><tbody>\n")
    for r in range(rows):
        if r % 40 == 39:
            cells = ['<td colspan="2">%s</td>' % cell_text(r, 0)] + ["<td>%s</td>" % cell_text(r, c)
                                                                      for c in range(2, COLUMNS)]
        else:
            cells = ["<td>%s</td>" % cell_text(r, c) for c in range(COLUMNS)]
        out.append("<tr>" + "".join(cells) + "</tr>\n")
    out.append("</tbody></table></body></html>\n")
    return "".join(out)


def run_ours(build, tmp, rows):
    data = os.path.join(tmp, "rows.json")
    with open(data, "w") as f:
        json.dump(make_rows(rows), f)
    exe = os.path.join(build, "bench", "zel_flow_table")
    pdf = os.path.join(tmp, "ours.pdf")
    out = subprocess.run([exe, data, pdf, "3"], capture_output=True, text=True, check=True).stdout
    m = re.search(r"pages=(\d+) cpu_ms=([\d.]+)", out)
    return int(m.group(1)), float(m.group(2)), pdf_pages(pdf)


def run_soffice(tmp, html):
    pdf, cpu = soffice_to_pdf(tmp, html)
    return pdf_pages(pdf), cpu


def run_wkhtml(tmp, html):
    pdf = os.path.join(tmp, "wk.pdf")
    cpu = wkhtml_to_pdf(html, pdf)
    return pdf_pages(pdf), cpu


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    with tempfile.TemporaryDirectory() as tmp:
        pages, ms, counted = run_ours(build, tmp, rows)
        results = {"dravik": (pages, ms)}
        print("dravik       pages %5d (pdfinfo %d)  cpu ms %9.1f  per page %.3f ms" % (pages, counted, ms, ms / pages))
        html = os.path.join(tmp, "table.html")
        with open(html, "w") as f:
            f.write(make_html(rows))
        if shutil.which("soffice"):
            small = os.path.join(tmp, "warm.html")
            with open(small, "w") as f:
                f.write(make_html(10))
            run_soffice(tmp, small)  # the profile is made once, outside the timing
            results["soffice"] = run_soffice(tmp, html)
        if shutil.which("wkhtmltopdf"):
            results["wkhtmltopdf"] = run_wkhtml(tmp, html)
    for name, (p, t) in results.items():
        if name != "dravik":
            print("%-12s pages %5d  cpu ms %9.1f  per page %.3f ms" % (name, p, t, t / p if p > 0 else float("nan")))
    ours = ms / pages
    for name, (p, t) in results.items():
        if name != "dravik" and p > 0:
            print("ratio dravik / %s per page = %.4f" % (name, ours / (t / p)))
    peers = {n: t / p for n, (p, t) in results.items() if n != "dravik" and p > 0}
    if peers:
        fastest = min(peers, key=peers.get)
        print("fastest peer %s: ratio %.4f (target <= 1.0, aim 0.5)" % (fastest, ours / peers[fastest]))


if __name__ == "__main__":
    main()
