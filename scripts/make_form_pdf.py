#!/usr/bin/env python3
"""Writes interactive forms that ask for their appearances (NeedAppearances
true) and whose widgets carry none, for the field benchmark and the form
fidelity check.

  make_form_pdf.py sample OUT.pdf        one page per widget rotation (0, 90,
                                         180, 270) with text, multiline, comb,
                                         password and auto-size fields, combo
                                         and list boxes with a selection, check
                                         boxes in every caption style, radio
                                         buttons and push buttons
  make_form_pdf.py bench OUT.pdf [P N]   P pages (50) of N fields (100) each

Only the Python standard library is used.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from pdf_writer import PdfWriter, stream  # noqa: E402

HELV = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
ZADB = b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"


class Form:
    def __init__(self):
        self.w = PdfWriter()
        self.catalog = self.w.add(b"")
        self.pages_obj = self.w.add(b"")
        self.form = self.w.add(b"")
        self.helv = self.w.add(HELV)
        self.zadb = self.w.add(ZADB)
        self.fields = []
        self.pages = []

    def widget(self, page_ref, rect, rotation, entries, mk=""):
        r = "[%g %g %g %g]" % rect
        mk_text = "/MK << /R %d /BC [0 0 0.6] /BG [0.95 0.95 1] %s >>" % (rotation, mk)
        return ("/Type /Annot /Subtype /Widget /Rect %s /F 4 /P %d 0 R %s /BS << /W 1 /S /S >> %s"
                % (r, page_ref, mk_text, entries))

    def add_field(self, body):
        n = self.w.add(body.encode("latin-1"))
        self.fields.append(n)
        return n

    def finish(self, path):
        w = self.w
        w.objects[self.catalog - 1] = b"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"
        w.objects[self.pages_obj - 1] = ("<< /Type /Pages /Kids [%s] /Count %d >>" % (
            " ".join("%d 0 R" % p for p, _ in self.pages), len(self.pages))).encode()
        w.objects[self.form - 1] = ("<< /Fields [%s] /NeedAppearances true /DA (/Helv 0 Tf 0 g) "
                                    "/DR << /Font << /Helv %d 0 R /ZaDb %d 0 R >> >> >>" % (
                                        " ".join("%d 0 R" % f for f in self.fields), self.helv,
                                        self.zadb)).encode()
        for page, annots in self.pages:
            content = w.add(stream(b"", b"BT /F1 10 Tf 20 810 Td (form page) Tj ET"))
            w.objects[page - 1] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 842] /Contents %d 0 R "
                                   "/Resources << /Font << /F1 %d 0 R >> >> /Annots [%s] >>" % (
                                       content, self.helv, " ".join("%d 0 R" % a for a in annots))).encode()
        with open(path, "wb") as f:
            f.write(w.to_bytes(self.catalog))

    def new_page(self):
        page = self.w.add(b"")
        annots = []
        self.pages.append((page, annots))
        return page, annots


def rect_for(x, y, w, h, rotation):
    """A widget box whose unrotated size is w x h."""
    if rotation in (90, 270):
        w, h = h, w
    return (x, y, x + w, y + h)


def sample(path):
    f = Form()
    styles = ["4", "l", "8", "u", "n", "H"]
    for rotation in (0, 90, 180, 270):
        page, annots = f.new_page()
        name = "r%d" % rotation
        y = 760

        def text(tag, w, h, ff, value, extra=""):
            nonlocal y
            body = "<< %s /T (%s_%s) /FT /Tx /Ff %d /V (%s) /DA (/Helv %s Tf 0 0 0.5 rg) %s >>" % (
                f.widget(page, rect_for(40, y - h, w, h, rotation), rotation, ""), name, tag, ff, value,
                "0" if "auto" in tag else "10", extra)
            annots.append(f.add_field(body))
            y -= (h if rotation in (0, 180) else w) + 12

        text("plain", 200, 20, 0, "Plain text field")
        text("multi", 200, 60, 4096, "A multiline field whose text wraps onto several lines of the box.")
        text("comb", 150, 20, 16777216, "12345", "/MaxLen 6")
        text("password", 150, 20, 8192, "secret")
        text("auto", 120, 18, 0, "Automatic size shrinks a long value")
        text("right", 200, 20, 0, "Right aligned", "/Q 2")
        # Choice fields.
        x2 = 330
        cy = 760
        opts = "[(Apple) (Banana) (Cherry) (Date) (Elderberry) (Fig) (Grape)]"
        for tag, ff, h, value in (("combo", 131072, 20, "(Cherry)"), ("list", 0, 70, "(Fig)"),
                                  ("multi", 2097152, 70, "[(Apple) (Date)]")):
            r = rect_for(x2, cy - h, 150, h, rotation)
            body = "<< %s /T (%s_ch_%s) /FT /Ch /Ff %d /Opt %s /V %s /DA (/Helv 10 Tf 0 g) >>" % (
                f.widget(page, r, rotation, ""), name, tag, ff, opts, value)
            annots.append(f.add_field(body))
            cy -= (h if rotation in (0, 180) else 150) + 12
        # Check boxes in every caption style, on and off.
        by = 300
        for i, ca in enumerate(styles):
            for on in (True, False):
                r = rect_for(40 + i * 60 + (30 if not on else 0), by, 18, 18, rotation)
                v = "/V /Yes /AS /Yes" if on else "/V /Off /AS /Off"
                body = "<< %s /T (%s_cb_%d_%d) /FT /Btn %s /DA (/ZaDb 0 Tf 0 g) >>" % (
                    f.widget(page, r, rotation, "", "/CA (%s)" % ca), name, i, on, v)
                annots.append(f.add_field(body))
        # Radio buttons: one field with three widgets.
        empty = f.w.add(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 1 1]", b""))
        radio = f.w.next_number()
        kids = []
        f.w.add(b"")
        for i, state in enumerate(("a", "b", "c")):
            r = rect_for(40 + i * 40, 240, 18, 18, rotation)
            kid = f.w.add(("<< %s /Parent %d 0 R /AS /%s /AP << /N << /%s %d 0 R /Off %d 0 R >> >> >>" % (
                f.widget(page, r, rotation, "", "/CA (l)"), radio, "b" if state == "b" else "Off",
                state, empty, empty)).encode())
            kids.append(kid)
            annots.append(kid)
        f.w.objects[radio - 1] = ("<< /T (%s_radio) /FT /Btn /Ff 49152 /V /b /Kids [%s] >>" % (
            name, " ".join("%d 0 R" % k for k in kids))).encode()
        f.fields.append(radio)
        # Push buttons.
        for i, caption in enumerate(("OK", "Submit form")):
            r = rect_for(40 + i * 130, 160, 110, 30, rotation)
            body = "<< %s /T (%s_pb_%d) /FT /Btn /Ff 65536 /DA (/Helv 0 Tf 0 0.4 0 rg) >>" % (
                f.widget(page, r, rotation, "", "/CA (%s)" % caption), name, i)
            annots.append(f.add_field(body))
    f.finish(path)


def bench(path, pages=50, per_page=100):
    f = Form()
    for p in range(pages):
        page, annots = f.new_page()
        for i in range(per_page):
            x, y = 20 + (i % 5) * 115, 20 + (i // 5) * 40
            kind = i % 5
            r = (x, y, x + 105, y + 18)
            common = f.widget(page, r, 0, "")
            t = "p%d_f%d" % (p, i)
            if kind == 0:
                body = "<< %s /T (%s) /FT /Tx /V (Value %d) /DA (/Helv 10 Tf 0 g) >>" % (common, t, i)
            elif kind == 1:
                body = "<< %s /T (%s) /FT /Tx /Ff 4096 /V (Several words wrap in here %d) /DA (/Helv 0 Tf 0 g) >>" % (
                    common, t, i)
            elif kind == 2:
                r = (x, y, x + 18, y + 18)
                body = "<< %s /T (%s) /FT /Btn /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g) >>" % (
                    f.widget(page, r, 0, "", "/CA (8)"), t)
            elif kind == 3:
                body = "<< %s /T (%s) /FT /Ch /Ff 131072 /Opt [(One) (Two) (Three)] /V (Two) /DA (/Helv 10 Tf 0 g) >>" % (
                    common, t)
            else:
                body = "<< %s /T (%s) /FT /Tx /Ff 16777216 /MaxLen 8 /V (%d) /DA (/Helv 10 Tf 0 g) >>" % (
                    common, t, 10000000 + i)
            annots.append(f.add_field(body))
    f.finish(path)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("sample", "bench"):
        print(__doc__)
        sys.exit(2)
    if sys.argv[1] == "sample":
        sample(sys.argv[2])
    else:
        pages = int(sys.argv[3]) if len(sys.argv) > 3 else 50
        per_page = int(sys.argv[4]) if len(sys.argv) > 4 else 100
        bench(sys.argv[2], pages, per_page)


if __name__ == "__main__":
    main()
