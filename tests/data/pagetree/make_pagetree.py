#!/usr/bin/env python3
"""Writes the page-tree fixtures of this folder: one-page documents whose
page tree claims more (or fewer) pages than it holds.

  count-huge.pdf      /Count 2147483647 over one kid
  count-two.pdf       /Count 2 over one kid
  count-negative.pdf  /Count -3 over one kid
  count-nested.pdf    a root claiming 6 over a node claiming 4 (one kid) and
                      a page: two pages are held

Usage: make_pagetree.py [OUTDIR]  (default: the folder of this script)
"""
import os
import sys

# A blended fill, which the flattener replaces by a background image, and a
# line of text that stays text.
CONTENT = b"/G gs 0 0 1 rg 72 72 200 100 re f BT /F1 24 Tf 80 300 Td (Held page) Tj ET"
FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def page(parent, content_obj):
    return (b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 400 400] /Contents %d 0 R "
            b"/Resources << /Font << /F1 9 0 R >> /ExtGState << /G << /BM /Multiply >> >> >> >>" % (parent, content_obj))


def stream(data):
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def document(objects):
    """objects: {number: body}; object 1 is the catalog."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += (b"%010d 00000 n \n" % offsets[num]) if num in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(out)


def one_kid(count):
    return document({
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count %s >>" % count,
        3: page(2, 4),
        4: stream(CONTENT),
        9: FONT,
    })


def nested():
    return document({
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [5 0 R 3 0 R] /Count 6 >>",
        5: b"<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 4 >>",
        6: page(5, 4),
        3: page(2, 4),
        4: stream(CONTENT),
        9: FONT,
    })


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    files = {
        "count-huge.pdf": one_kid(b"2147483647"),
        "count-two.pdf": one_kid(b"2"),
        "count-negative.pdf": one_kid(b"-3"),
        "count-nested.pdf": nested(),
    }
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
