#!/usr/bin/env python3
"""Generated annotation appearances against mutool draw.

Writes a document of 100 pages with 90 annotations each, none with an
appearance (squares, circles, lines with endings, cloudy polygons, ink and
the four text markups), then times in the same run:
  - our generation of every appearance into a scratch document
    (build-release/bench/annot_appearances, CPU ms per page),
  - our render of each page (build-release/bench/render_page),
  - mutool draw of the same pages (which generates these appearances too).
Prints CPU ms per page and the ratio ours / mutool.

usage: bench/annot_appearances.py [BUILD_DIR] [--pages N] [--dpi D]
"""

import os
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "scripts"))
from pdf_writer import write_annotated_pages  # noqa: E402


def annotation(kind, i, x, y):
    """One annotation dictionary without appearance at (x, y)."""
    r = "[%g %g %g %g]" % (x, y, x + 50, y + 30)
    quad = "[%g %g %g %g %g %g %g %g]" % (x, y + 12, x + 50, y + 12, x, y, x + 50, y)
    common = "/Type /Annot /Rect %s /C [%g 0.2 0.6] /F 4" % (r, (i % 10) / 10.0)
    if kind == "Square":
        return "<< %s /Subtype /Square /IC [1 1 0] /BS << /W 2 >> >>" % common
    if kind == "Circle":
        return "<< %s /Subtype /Circle /IC [0 1 1] /BS << /W 1.5 /S /D /D [3 2] >> >>" % common
    if kind == "Line":
        return ("<< %s /Subtype /Line /L [%g %g %g %g] /LE [/OpenArrow /ClosedArrow] /IC [1 0 0] >>"
                % (common, x + 2, y + 2, x + 48, y + 28))
    if kind == "Polygon":
        v = "[%g %g %g %g %g %g %g %g %g %g]" % (x, y, x + 50, y + 5, x + 40, y + 30, x + 10, y + 25, x + 5, y + 12)
        return "<< %s /Subtype /Polygon /Vertices %s /BE << /S /C /I 1 >> /IC [0.8 0.8 1] >>" % (common, v)
    if kind == "Ink":
        pts = " ".join("%g %g" % (x + k * 2.5, y + 15 + 10 * ((k % 4) - 1.5)) for k in range(20))
        return "<< %s /Subtype /Ink /InkList [[%s]] /BS << /W 2 >> >>" % (common, pts)
    return "<< %s /Subtype /%s /QuadPoints %s >>" % (common, kind, quad)


KINDS = ["Square", "Circle", "Line", "Polygon", "Ink", "Highlight", "Underline", "StrikeOut", "Squiggly"]


def make_document(path, pages, per_page=90):
    write_annotated_pages(path, pages, per_page,
                          lambda i: annotation(KINDS[i % len(KINDS)], i, 20 + (i % 9) * 62, 20 + (i // 9) * 75))


def child_cpu_ms(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    ms = ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1000.0
    return ms, out


def main():
    args = sys.argv[1:]
    build = "build-release"
    pages, dpi = 100, 72
    while args:
        a = args.pop(0)
        if a == "--pages":
            pages = int(args.pop(0))
        elif a == "--dpi":
            dpi = int(args.pop(0))
        else:
            build = a
    gen = os.path.join(build, "bench", "annot_appearances")
    render = os.path.join(build, "bench", "render_page")
    if not os.path.exists("/usr/bin/mutool"):
        subprocess.run(["sudo", "apt-get", "install", "-y", "mupdf-tools"], check=False)
    with tempfile.TemporaryDirectory() as tmp:
        pdf = os.path.join(tmp, "annots.pdf")
        make_document(pdf, pages)
        gen_ms, out = child_cpu_ms([gen, pdf])
        print(out.stdout.decode().strip())
        if out.returncode != 0:
            print(out.stderr.decode()[-2000:])
        render_ms = 0.0
        png = os.path.join(tmp, "page.png")
        for p in range(1, pages + 1):
            ms, r = child_cpu_ms([render, pdf, str(p), str(dpi), png])
            render_ms += ms
        mutool_ms, m = child_cpu_ms(["mutool", "draw", "-q", "-r", str(dpi), "-o",
                                     os.path.join(tmp, "m%d.png"), pdf])
        ours = (gen_ms + render_ms) / pages
        theirs = mutool_ms / pages
        print("generation (whole process) %.2f ms/page" % (gen_ms / pages))
        print("render_page                %.2f ms/page" % (render_ms / pages))
        print("ours total                 %.2f ms/page" % ours)
        print("mutool draw                %.2f ms/page" % theirs)
        print("ratio ours / mutool        %.2f" % (ours / theirs if theirs else float("nan")))


if __name__ == "__main__":
    main()
