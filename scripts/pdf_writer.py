"""A small writer of classic PDF files for the sample and benchmark scripts:
object bodies are added one by one and numbered from 1, then laid out with
a cross-reference table and a trailer.

Only the Python standard library is used.
"""

import zlib


def stream(dictionary, data, compress=False):
    """The body of a stream object: `dictionary` holds the entries other than
    /Length (and /Filter, which `compress` adds with the Flate-coded data)."""
    entries = [dictionary] if dictionary else []
    if compress:
        data = zlib.compress(data)
        entries.append(b"/Filter /FlateDecode")
    entries.append(b"/Length %d" % len(data))
    return b"<< " + b" ".join(entries) + b" >>\nstream\n" + data + b"\nendstream"


class PdfWriter:
    """The objects of one document, numbered in the order they are added."""

    def __init__(self):
        self.objects = []

    def add(self, body):
        """Adds an object body and returns its number."""
        self.objects.append(body)
        return len(self.objects)

    def next_number(self):
        """The number the next object added will have."""
        return len(self.objects) + 1

    def to_bytes(self, root, header=b"%PDF-1.7\n"):
        """The whole file, with object `root` as the catalog."""
        out = bytearray(header)
        offsets = []
        for number, body in enumerate(self.objects, 1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
        xref = len(out)
        size = len(self.objects) + 1
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, xref)
        return bytes(out)


def write_annotated_pages(path, pages, per_page, annotation_at):
    """Writes `pages` 600 x 800 pages, each with a line of Helvetica text and
    `per_page` annotations; annotation_at(i) gives the dictionary (bytes or
    text) of a page's i-th annotation."""
    w = PdfWriter()
    catalog = w.add(b"<< /Type /Catalog /Pages 2 0 R >>")
    pages_obj = w.add(b"")
    kids = []
    for p in range(pages):
        annots = []
        for i in range(per_page):
            a = annotation_at(i)
            annots.append(w.add(a.encode() if isinstance(a, str) else a))
        content = w.add(stream(b"", b"BT /F1 9 Tf 20 780 Td (page %d) Tj ET" % (p + 1)))
        page = w.add(("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents %d 0 R "
                      "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> "
                      "/Annots [%s] >>" % (content, " ".join("%d 0 R" % a for a in annots))).encode())
        kids.append(page)
    w.objects[pages_obj - 1] = ("<< /Type /Pages /Kids [%s] /Count %d >>"
                                % (" ".join("%d 0 R" % k for k in kids), len(kids))).encode()
    with open(path, "wb") as f:
        f.write(w.to_bytes(catalog))
