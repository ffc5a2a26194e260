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
