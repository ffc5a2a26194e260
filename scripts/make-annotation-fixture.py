#!/usr/bin/env python3
"""Writes a PDF of annotations without appearances for checking generated
ones by eye or against a peer renderer: all 15 stamp names, the 9 note
icons, the file-attachment and sound icons, free text in each intent with a
cloudy border and callouts with every ending, and each kind on pages turned
by 0, 90, 180 and 270 degrees.

usage: scripts/make-annotation-fixture.py OUT.pdf
"""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from pdf_writer import PdfWriter  # noqa: E402

STAMPS = ["Approved", "Experimental", "NotApproved", "AsIs", "Expired", "NotForPublicRelease", "Confidential",
          "Final", "Sold", "Departmental", "ForComment", "TopSecret", "ForPublicRelease", "Draft", "MyOwnStamp"]
NOTES = ["Comment", "Key", "Help", "NewParagraph", "Paragraph", "Insert", "Note", "Check", "Unknown"]
ATTACH = ["Graph", "PushPin", "Paperclip", "Tag"]
SOUNDS = ["Speaker", "Mic"]
ENDINGS = ["Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow", "Butt", "ROpenArrow", "RClosedArrow",
           "Slash", "None"]


def rect(x, y, w, h):
    return "[%g %g %g %g]" % (x, y, x + w, y + h)


def page_annotations():
    out = []
    for i, name in enumerate(STAMPS):
        x, y = 20 + (i % 5) * 115, 700 - (i // 5) * 45
        out.append("<< /Type /Annot /Subtype /Stamp /F 4 /Name /%s /Rect %s >>" % (name, rect(x, y, 105, 35)))
    for i, name in enumerate(NOTES):
        x, y = 20 + i * 40, 540
        out.append("<< /Type /Annot /Subtype /Text /F 4 /Name /%s /C [1 0.9 0.3] /Rect %s >>"
                   % (name, rect(x, y, 30, 30)))
    for i, name in enumerate(ATTACH):
        out.append("<< /Type /Annot /Subtype /FileAttachment /F 4 /Name /%s /C [0.2 0.4 1] /Rect %s >>"
                   % (name, rect(20 + i * 40, 490, 20, 20)))
    for i, name in enumerate(SOUNDS):
        out.append("<< /Type /Annot /Subtype /Sound /F 4 /Name /%s /Rect %s >>" % (name, rect(200 + i * 40, 490, 20, 20)))
    intents = ["FreeText", "FreeTextCallout", "FreeTextTypeWriter"]
    for i, intent in enumerate(intents):
        x, y = 20 + i * 190, 380
        extra = ""
        if intent == "FreeTextCallout":
            extra = "/CL [%g %g %g %g %g %g] /LE /OpenArrow" % (x + 5, y - 30, x + 40, y - 10, x + 60, y + 5)
        out.append("<< /Type /Annot /Subtype /FreeText /F 4 /IT /%s %s /DA (0 0 1 rg /Helv 10 Tf)"
                   " /Contents (%s: plain text that wraps in its box) /Rect %s >>"
                   % (intent, extra, intent, rect(x, y, 170, 60)))
    out.append("<< /Type /Annot /Subtype /FreeText /F 4 /BE << /S /C /I 1 >> /C [1 1 0.8] /DA (/Helv 9 Tf)"
               " /Contents (A cloudy border) /Rect %s >>" % rect(20, 270, 170, 60))
    for i, ending in enumerate(ENDINGS):
        x, y = 20 + (i % 5) * 115, 150 - (i // 5) * 80
        out.append("<< /Type /Annot /Subtype /FreeText /F 4 /IT /FreeTextCallout /LE /%s /C [0.9 0.95 1]"
                   " /CL [%g %g %g %g %g %g] /DA (1 0 0 RG 0 g /Helv 8 Tf) /Contents (%s) /Rect %s >>"
                   % (ending, x + 2, y - 20, x + 20, y - 5, x + 30, y + 5, ending, rect(x + 30, y + 5, 70, 30)))
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    w = PdfWriter()
    catalog = w.add(b"<< /Type /Catalog /Pages 2 0 R >>")
    pages_obj = w.add(b"")
    kids = []
    for rotate in (0, 90, 180, 270):
        annots = [w.add(a.encode()) for a in page_annotations()]
        kids.append(w.add(("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate %d /Annots [%s] >>"
                           % (rotate, " ".join("%d 0 R" % a for a in annots))).encode()))
    w.objects[pages_obj - 1] = ("<< /Type /Pages /Kids [%s] /Count %d >>"
                                % (" ".join("%d 0 R" % k for k in kids), len(kids))).encode()
    with open(sys.argv[1], "wb") as f:
        f.write(w.to_bytes(catalog))


if __name__ == "__main__":
    main()
