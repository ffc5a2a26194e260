#!/usr/bin/env python3
"""Writes the two-page sample PDF that the README's demo converts.

Page 1 holds a heading in an embedded TrueType font (DejaVu Sans, found
through fontconfig or given with --font), body text in the standard
Helvetica font (not embedded), a filled and stroked path, a clip and an
axial gradient. Page 2 holds an RGB image, a radial gradient painted
through a shading pattern and more text in both fonts.

Only the Python standard library is used.
"""

import argparse
import struct
import subprocess
import sys

from pdf_writer import PdfWriter, stream


def find_font(family):
    try:
        out = subprocess.run(["fc-match", "-f", "%{file}", family], check=True,
                             capture_output=True, text=True).stdout.strip()
        if out:
            return out
    except (OSError, subprocess.CalledProcessError):
        pass
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


class TrueType:
    """The few tables needed to describe a TrueType font in a PDF."""

    def __init__(self, data):
        self.data = data
        count = struct.unpack(">H", data[4:6])[0]
        self.tables = {}
        for i in range(count):
            tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            self.tables[tag.decode("latin-1")] = (offset, length)
        head = self.table("head")
        self.units = struct.unpack(">H", head[18:20])[0]
        self.bbox = struct.unpack(">hhhh", head[36:44])
        hhea = self.table("hhea")
        self.ascent, self.descent = struct.unpack(">hh", hhea[4:8])
        metric_count = struct.unpack(">H", hhea[34:36])[0]
        hmtx = self.table("hmtx")
        self.advances = [struct.unpack(">H", hmtx[4 * i:4 * i + 2])[0] for i in range(metric_count)]
        self.cmap = self.read_cmap()

    def table(self, tag):
        offset, length = self.tables[tag]
        return self.data[offset:offset + length]

    def read_cmap(self):
        cmap = self.table("cmap")
        count = struct.unpack(">H", cmap[2:4])[0]
        for i in range(count):
            platform, encoding, offset = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
            if platform == 3 and encoding == 1 and struct.unpack(">H", cmap[offset:offset + 2])[0] == 4:
                return self.read_format4(cmap[offset:])
        raise SystemExit("the font has no Unicode BMP cmap")

    @staticmethod
    def read_format4(sub):
        segs = struct.unpack(">H", sub[6:8])[0] // 2
        ends = struct.unpack(">%dH" % segs, sub[14:14 + 2 * segs])
        base = 16 + 2 * segs
        starts = struct.unpack(">%dH" % segs, sub[base:base + 2 * segs])
        deltas = struct.unpack(">%dh" % segs, sub[base + 2 * segs:base + 4 * segs])
        range_pos = base + 4 * segs
        offsets = struct.unpack(">%dH" % segs, sub[range_pos:range_pos + 2 * segs])
        result = {}
        for s in range(segs):
            for code in range(starts[s], ends[s] + 1):
                if code == 0xFFFF or code > 0x17F:
                    continue
                if offsets[s] == 0:
                    glyph = (code + deltas[s]) & 0xFFFF
                else:
                    pos = range_pos + 2 * s + offsets[s] + 2 * (code - starts[s])
                    glyph = struct.unpack(">H", sub[pos:pos + 2])[0]
                    if glyph:
                        glyph = (glyph + deltas[s]) & 0xFFFF
                result[code] = glyph
        return result

    def width(self, code):
        glyph = self.cmap.get(code, 0)
        advance = self.advances[min(glyph, len(self.advances) - 1)]
        return round(advance * 1000 / self.units)

    def scaled(self, value):
        return round(value * 1000 / self.units)


def sample_pdf(font_path):
    font = TrueType(open(font_path, "rb").read())
    pdf = PdfWriter()
    add = pdf.add

    font_file = add(stream(b"/Length1 %d" % len(font.data), font.data, compress=True))
    descriptor = add(b"<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [%d %d %d %d]"
                     b" /ItalicAngle 0 /Ascent %d /Descent %d /CapHeight %d /StemV 80 /FontFile2 %d 0 R >>" % (
                         font.scaled(font.bbox[0]), font.scaled(font.bbox[1]), font.scaled(font.bbox[2]),
                         font.scaled(font.bbox[3]), font.scaled(font.ascent), font.scaled(font.descent),
                         font.scaled(font.ascent), font_file))
    widths = b" ".join(b"%d" % font.width(c) for c in range(32, 127))
    embedded = add(b"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126"
                   b" /Widths [" + widths + b"] /Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>" % descriptor)
    standard = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")

    axial = add(b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [72 0 540 0] /Extend [true true]"
                b" /Function << /FunctionType 2 /Domain [0 1] /C0 [0.1 0.3 0.8] /C1 [0.9 0.5 0.1] /N 1 >> >>")
    radial = add(b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 1] /Extend [false true]"
                 b" /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0.6] /C1 [0.2 0.6 0.3] /N 1 >> >>")
    pattern = add(b"<< /Type /Pattern /PatternType 2 /Shading %d 0 R /Matrix [90 0 0 90 420 510] >>" % radial)

    side = 64
    pixels = bytearray()
    for y in range(side):
        for x in range(side):
            pixels += bytes((x * 4, y * 4, 255 - (x + y) * 2 if (x + y) < 128 else 0))
    image = add(stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB"
                       b" /BitsPerComponent 8" % (side, side), bytes(pixels), compress=True))

    resources = (b"<< /Font << /F1 %d 0 R /F2 %d 0 R >> /Shading << /Sh1 %d 0 R >>"
                 b" /Pattern << /P1 %d 0 R >> /XObject << /Im1 %d 0 R >> >>" % (
                     embedded, standard, axial, pattern, image))

    page1 = b"\n".join([
        b"BT /F1 28 Tf 72 720 Td (Sample document) Tj ET",
        b"BT /F2 12 Tf 72 690 Td 16 TL (Text in Helvetica, a standard font that is not embedded.) Tj",
        b"(The heading above uses DejaVu Sans, embedded in the file.) ' ET",
        b"q 0.8 0.1 0.1 rg 0 0 0.4 RG 3 w 72 500 m 200 620 l 330 500 l 250 440 140 440 72 500 c b Q",
        b"q 380 440 m 460 440 l 460 470 490 500 530 500 c 530 560 l 380 560 l h W n",
        b"/Sh1 sh Q",
        b"q 72 330 468 80 re W n /Sh1 sh Q",
        b"BT /F2 10 Tf 72 310 Td (A path, a clipped gradient and a gradient band.) Tj ET",
    ])
    page2 = b"\n".join([
        b"BT /F1 20 Tf 72 720 Td (Page two) Tj ET",
        b"q 200 0 0 200 72 420 cm /Im1 Do Q",
        b"q /Pattern cs /P1 scn 330 420 m 510 420 l 510 600 l 330 600 l h f Q",
        b"BT /F2 12 Tf 72 390 Td (An image on the left, a radial gradient pattern on the right.) Tj ET",
        b"BT /F1 12 Tf 72 370 Td (Embedded font text again: 0123456789.) Tj ET",
    ])
    pages_id = pdf.next_number() + 5
    contents1 = add(stream(b"", page1, compress=True))
    contents2 = add(stream(b"", page2, compress=True))
    page_ids = []
    for contents in (contents1, contents2):
        page_ids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources %s"
                            b" /Contents %d 0 R >>" % (pages_id, resources, contents)))
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages_id)
    assert add(b"<< /Type /Pages /Kids [%s] /Count 2 >>" % b" ".join(b"%d 0 R" % p for p in page_ids)) == pages_id

    return pdf.to_bytes(catalog, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", help="the PDF file to write")
    parser.add_argument("--font", help="TrueType file to embed (default: DejaVu Sans through fontconfig)")
    args = parser.parse_args()
    data = sample_pdf(args.font or find_font("DejaVu Sans"))
    with open(args.output, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
