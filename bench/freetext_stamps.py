#!/usr/bin/env python3
"""Free text, stamps, notes, carets and file attachments without appearance.

Writes a document of 100 pages with 40 annotations each, none with an
appearance (free text with callouts, stamps, notes, carets, file
attachments), then converts it in the same run with dravik (with its
thumbnails, which draw the generated appearances, and again with
--nothumbs) and `mutool convert -F svg` alternately, round after round (a
single run of a fifth of a second swings by a third on a busy machine),
then `pdftocairo -svg` as many times. Prints each converter's median CPU ms
per page over its runs and dravik's ratios of those medians.

usage: bench/freetext_stamps.py [DRAVIK] [--pages N] [--rounds N]
"""

import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "scripts"))
from pdf_writer import write_annotated_pages  # noqa: E402

STAMPS = ["Approved", "Experimental", "NotApproved", "AsIs", "Expired", "NotForPublicRelease", "Confidential",
          "Final", "Sold", "Departmental", "ForComment", "TopSecret", "ForPublicRelease", "Draft"]
NOTES = ["Comment", "Key", "Help", "NewParagraph", "Paragraph", "Insert", "Note", "Check"]
ICONS = ["Graph", "PushPin", "Paperclip", "Tag"]
ENDINGS = ["OpenArrow", "ClosedArrow", "Square", "Circle", "Diamond", "Butt", "Slash", "None"]


def annotation(i, x, y):
    """Annotation i of a page at (x, y), in a 110 x 60 cell."""
    kind = i % 5
    rect = "[%g %g %g %g]" % (x, y, x + 100, y + 50)
    common = "/Type /Annot /F 4 /Rect %s" % rect
    if kind == 0:
        cl = "[%g %g %g %g %g %g]" % (x - 5, y - 5, x + 20, y + 10, x + 30, y + 20)
        return ("<< %s /Subtype /FreeText /IT /FreeTextCallout /CL %s /LE /%s /DA (0 0 1 rg /Helv 9 Tf)"
                " /Contents (Callout number %d with a few words to wrap) >>" % (common, cl, ENDINGS[i % 8], i))
    if kind == 1:
        return "<< %s /Subtype /Stamp /Name /%s >>" % (common, STAMPS[i % len(STAMPS)])
    if kind == 2:
        return "<< %s /Subtype /Text /Name /%s /C [1 1 0] >>" % (common, NOTES[i % len(NOTES)])
    if kind == 3:
        return "<< %s /Subtype /Caret /C [0 0 1] %s >>" % (common, "/Sy /P" if i % 2 else "")
    return "<< %s /Subtype /FileAttachment /Name /%s /C [0.5 0 0.5] >>" % (common, ICONS[i % len(ICONS)])


def make_document(path, pages, per_page=40):
    write_annotated_pages(path, pages, per_page,
                          lambda i: annotation(i, 30 + (i % 5) * 112, 30 + (i // 5) * 92))


def child_cpu_ms(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    ms = ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1000.0
    return ms, out.returncode


def main():
    args = sys.argv[1:]
    dravik = "build-release/tool/dravik"
    pages = 100
    rounds = 5
    while args:
        a = args.pop(0)
        if a == "--pages":
            pages = int(args.pop(0))
        elif a == "--rounds":
            rounds = max(1, int(args.pop(0)))
        else:
            dravik = a
    for tool, package in (("mutool", "mupdf-tools"), ("pdftocairo", "poppler-utils")):
        if not shutil.which(tool):
            subprocess.run(["sudo", "apt-get", "install", "-y", package], check=False)
    with tempfile.TemporaryDirectory() as tmp:
        pdf = os.path.join(tmp, "annots.pdf")
        make_document(pdf, pages)
        runs = {}

        def measure(name, cmd_for):
            # A fresh output folder per run, so that no run finds the files
            # of the one before it.
            out = os.path.join(tmp, name)
            shutil.rmtree(out, ignore_errors=True)
            os.mkdir(out)
            ms, rc = cmd_for(out)
            times, status = runs.setdefault(name, ([], 0))
            times.append(ms)
            runs[name] = (times, status or rc)

        def cairo(out):
            total, status = 0.0, 0
            for p in range(1, pages + 1):
                ms, rc = child_cpu_ms(["pdftocairo", "-svg", "-f", str(p), "-l", str(p), pdf,
                                       os.path.join(out, "p%d.svg" % p)])
                total += ms
                status = status or rc
            return total, status

        for _ in range(rounds):
            measure("dravik", lambda out: child_cpu_ms([dravik, "-o", out, "--noxmldoc", "--noprompt", pdf]))
            # Without thumbnails only the SVG writer runs: the generated
            # appearances themselves, apart from rasterizing them.
            measure("dravik-nothumbs", lambda out: child_cpu_ms(
                [dravik, "-o", out, "--noxmldoc", "--noprompt", "--nothumbs", pdf]))
            measure("mutool", lambda out: child_cpu_ms(
                ["mutool", "convert", "-F", "svg", "-o", os.path.join(out, "p%d.svg"), pdf]))
        # pdftocairo takes seconds a round: run after the rounds, so that the
        # converter following it in a round does not pay for the burst.
        for _ in range(rounds):
            measure("pdftocairo", cairo)
        runs = {name: (statistics.median(times), rc) for name, (times, rc) in runs.items()}
        for name, (ms, rc) in runs.items():
            print("%-16s %8.2f ms/page%s" % (name, ms / pages, "" if rc == 0 else "  (exit %d)" % rc))
        for mine in ("dravik", "dravik-nothumbs"):
            ours = runs[mine][0]
            for peer in ("mutool", "pdftocairo"):
                theirs = runs[peer][0]
                print("ratio %-15s / %-10s %.2f" % (mine, peer, ours / theirs if theirs else float("nan")))


if __name__ == "__main__":
    main()
