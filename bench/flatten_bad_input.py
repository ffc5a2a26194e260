#!/usr/bin/env python3
"""Bad input for the page flattener stays bounded: writes small documents
whose pages are hostile to flattening (forms and patterns that draw
themselves, 10,000 nested forms, a million elements, a 200 x 200 inch page,
an empty page box), converts each with dravik's defaults and prints the
outcome, the time and the peak resident memory of every run.

Usage: flatten_bad_input.py [--dravik PATH] [--timeout S]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "scripts"))

from pdf_writer import PdfWriter, stream  # noqa: E402

# A soft-masked rectangle makes every page complex in fast mode.
SOFT_MASK = b"q /SM gs 10 10 100 100 re f Q "
TEXT = b"BT /F1 12 Tf 72 72 Td (Kept text) Tj ET "


def document(path, content, extra=b"", media=b"[0 0 612 792]", objects=()):
    """One page over shared resources; `objects` are (body) added after the
    fixed ones and may be named from `extra` resources as 7 0 R on."""
    w = PdfWriter()
    catalog = w.add(b"<< /Type /Catalog /Pages 2 0 R >>")
    w.add(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    w.add(b"<< /Type /Page /Parent 2 0 R /MediaBox %s /Resources 4 0 R /Contents 5 0 R >>" % media)
    w.add(b"<< /Font << /F1 6 0 R >> /ExtGState << /SM 8 0 R >> " + extra + b" >>")
    w.add(stream(b"", content, compress=True))
    w.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    w.add(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >>",
                 b"0.5 g 0 0 612 792 re f"))
    w.add(b"<< /SMask << /S /Luminosity /G 7 0 R >> >>")
    for body in objects:
        w.add(body)
    with open(path, "wb") as f:
        f.write(w.to_bytes(catalog))


def cases(folder):
    out = []

    def add(name, **kw):
        path = os.path.join(folder, name + ".pdf")
        document(path, **kw)
        out.append((name, path))

    # 9: a form that draws itself; 10: a pattern that paints with itself.
    add("self-containing form", content=SOFT_MASK + b"/F Do " + TEXT, extra=b"/XObject << /F 9 0 R >>",
        objects=[stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /F 9 0 R >> >>",
                        b"0 0 50 50 re f /F Do")])
    add("self-containing pattern", content=SOFT_MASK + b"/Pattern cs /P scn 0 0 300 300 re f " + TEXT,
        extra=b"/Pattern << /P 9 0 R >>",
        objects=[stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                        b"/Resources << /Pattern << /P 9 0 R >> >>", b"/Pattern cs /P scn 0 0 5 5 re f")])
    # 10,000 nested forms, objects 9 on: each draws a square and the next.
    depth = 10000
    forms = []
    for i in range(depth):
        nxt = b"/Resources << /XObject << /N %d 0 R >> >>" % (10 + i) if i + 1 < depth else b""
        forms.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + nxt,
                            b"0 0 1 1 re f" + (b" /N Do" if i + 1 < depth else b"")))
    add("10^4 nested forms", content=SOFT_MASK + b"/N Do " + TEXT, extra=b"/XObject << /N 9 0 R >>", objects=forms)
    add("10^6 elements", content=SOFT_MASK + b"q Q " * 500000 + TEXT)
    add("200 x 200 inch page", content=b"/SM gs 0 0 14400 14400 re f " + TEXT, media=b"[0 0 14400 14400]")
    add("empty page box", content=SOFT_MASK + TEXT, media=b"[0 0 0 0]")
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dravik", default=os.path.join(ROOT, "build-release", "tool", "dravik"))
    parser.add_argument("--timeout", type=float, default=600)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="flatten-bad-")
    worst_rss = 0
    try:
        print("%-26s %-8s %9s %12s  %s" % ("case", "exit", "seconds", "peak RSS MiB", "first report"))
        for name, pdf in cases(work):
            out = os.path.join(work, "out")
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            report = os.path.join(work, "time.txt")
            cmd = ["/usr/bin/time", "-q", "-f", "%M", "-o", report, args.dravik, "-o", out, "--nothumbs", "--noxmldoc",
                   "--noprompt", pdf]
            start = time.monotonic()
            try:
                proc = subprocess.run(cmd, capture_output=True, text=True, timeout=args.timeout)
                code = str(proc.returncode)
                said = [line for line in (proc.stdout + proc.stderr).splitlines() if line.strip()]
            except subprocess.TimeoutExpired:
                code, said = "timeout", []
            seconds = time.monotonic() - start
            try:
                rss = int(open(report).read().split()[-1]) / 1024
            except (OSError, ValueError, IndexError):
                rss = 0
            worst_rss = max(worst_rss, rss)
            said = [line for line in said if pdf not in line]
            first = next((line for line in said if "rror" in line or "arning" in line), said[0] if said else "")
            print("%-26s %-8s %9.2f %12.1f  %s" % (name, code, seconds, rss, first[:70]))
        print("largest peak RSS: %.1f MiB" % worst_rss)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
