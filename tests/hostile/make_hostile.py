#!/usr/bin/env python3
"""Writes the hostile PDF fixtures into a folder.

Each fixture is a small PDF made here, never a stored file: decompression
bombs placed wherever the library decodes a stream, and references whose
object numbers are out of range. run_hostile.sh converts every one of them
under a time and an address-space limit.

To add a fixture, write a function that returns the PDF bytes and mark it
with @fixture("name", "what it shows", pages=N); the name becomes the file
name, and N (1 when not given) is the number of pages the document has,
each of which must be converted. A document that claims pages it does not
have is a failure the run reports: give it status=2, the exit status
expected once its N pages are written.

Usage: make_hostile.py OUTDIR [NAME...]   (all fixtures when no name given)
       make_hostile.py --list

Besides the PDF files, OUTDIR receives manifest.tsv: one line per fixture
with its file name, its page count, the exit status expected when every
page is written, and what it shows.
"""

import os
import sys
import zlib

FIXTURES = {}


def fixture(name, summary, pages=1, status=0):
    def register(fn):
        FIXTURES[name] = (fn, summary, pages, status)
        return fn
    return register


# ---------------------------------------------------------------------------
# The bomb: 4 GiB of zero bytes compressed three times with Flate.

BOMB_BYTES = 4 << 30
_bomb_cache = {}


def bomb(layers=3):
    """A zlib stream of BOMB_BYTES zero bytes, deflated `layers` times.

    The innermost layer is built without compressing 4 GiB: after a full
    flush deflate forgets its history, so every 1 MiB block of zeros
    compresses to the same bytes, and the block is repeated. The Adler-32 of
    n zero bytes is ((n mod 65521) << 16) | 1.
    """
    if layers in _bomb_cache:
        return _bomb_cache[layers]
    block_size = 1 << 20
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    c.compress(bytes(block_size))
    c.flush(zlib.Z_FULL_FLUSH)
    block = c.compress(bytes(block_size)) + c.flush(zlib.Z_FULL_FLUSH)
    end = c.flush(zlib.Z_FINISH)
    adler = ((BOMB_BYTES % 65521) << 16) | 1
    data = b"\x78\xda" + block * (BOMB_BYTES // block_size) + end + adler.to_bytes(4, "big")
    for _ in range(layers - 1):
        data = zlib.compress(data, 9)
    _bomb_cache[layers] = data
    return data


def flate_filters(layers=3):
    return "/Filter [" + " ".join(["/FlateDecode"] * layers) + "]"


# ---------------------------------------------------------------------------
# A small PDF writer: numbered objects, a classic cross-reference table or a
# cross-reference stream with objects stored in object streams.


class Pdf:
    def __init__(self):
        self.objects = {}  # number -> bytes of the object's value

    def add(self, num, body):
        self.objects[num] = body.encode("latin-1") if isinstance(body, str) else body

    def stream(self, num, dict_entries, data, length=None):
        if isinstance(data, str):
            data = data.encode("latin-1")
        length_text = str(len(data)) if length is None else length
        head = "<< %s /Length %s >>\nstream\n" % (dict_entries, length_text)
        self.add(num, head.encode("latin-1") + data + b"\nendstream")

    def bytes(self, root=1, info=None):
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        for num in sorted(self.objects):
            offsets[num] = len(out)
            out += b"%d 0 obj\n" % num + self.objects[num] + b"\nendobj\n"
        size = max(self.objects) + 1
        xref_at = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for num in range(1, size):
            if num in offsets:
                out += b"%010d 00000 n \n" % offsets[num]
            else:
                out += b"0000000000 00000 f \n"
        trailer = "<< /Size %d /Root %d 0 R%s >>" % (size, root, " /Info %d 0 R" % info if info else "")
        out += b"trailer\n" + trailer.encode("latin-1") + b"\nstartxref\n%d\n%%%%EOF\n" % xref_at
        return bytes(out)

    def bytes_with_object_stream(self, stored, stm_num, stm_data=None, stm_dict=None, root=1):
        """Objects in `stored` go into object stream `stm_num` (its data is
        `stm_data` when given, else made from them); a cross-reference stream
        lists every object."""
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        if stm_data is None:
            header, body = [], b""
            for num in stored:
                header.append("%d %d" % (num, len(body)))
                body += self.objects[num] + b"\n"
            head = (" ".join(header) + "\n").encode("latin-1")
            stm_data = zlib.compress(head + body)
            stm_dict = "/Type /ObjStm /N %d /First %d /Filter /FlateDecode" % (len(stored), len(head))
        index = {num: i for i, num in enumerate(stored)}
        for num in sorted(self.objects):
            if num in index:
                continue
            offsets[num] = len(out)
            out += b"%d 0 obj\n" % num + self.objects[num] + b"\nendobj\n"
        offsets[stm_num] = len(out)
        out += b"%d 0 obj\n<< %s /Length %d >>\nstream\n" % (stm_num, stm_dict.encode("latin-1"), len(stm_data))
        out += stm_data + b"\nendstream\nendobj\n"
        xref_num = max(max(self.objects), stm_num) + 1
        offsets[xref_num] = len(out)
        rows = bytearray()
        for num in range(xref_num + 1):
            if num in index:
                rows += bytes([2]) + stm_num.to_bytes(4, "big") + bytes([index[num]])
            elif num in offsets:
                rows += bytes([1]) + offsets[num].to_bytes(4, "big") + bytes([0])
            else:
                rows += bytes([0, 0, 0, 0, 0, 0xFF])
        xref_dict = "/Type /XRef /Size %d /W [1 4 1] /Root %d 0 R /Length %d" % (xref_num + 1, root, len(rows))
        out += b"%d 0 obj\n<< %s >>\nstream\n" % (xref_num, xref_dict.encode("latin-1"))
        out += bytes(rows) + b"\nendstream\nendobj\n"
        out += b"startxref\n%d\n%%%%EOF\n" % offsets[xref_num]
        return bytes(out)


def one_page(content, resources="<< >>", extra_page_entries="", annots=None):
    """A document of one 200 x 200 page (objects 1 to 4); the caller adds
    objects from 10 on."""
    pdf = Pdf()
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    annot_text = " /Annots [%s]" % annots if annots else ""
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources %s /Contents 4 0 R%s%s >>"
            % (resources, annot_text, extra_page_entries))
    if content is not None:
        pdf.stream(4, "", content)
    return pdf


# ---------------------------------------------------------------------------
# Decompression bombs.


@fixture("bomb-content-8pages", "eight pages whose content streams are bombs (one object each)", pages=8)
def bomb_content_pages():
    pdf = Pdf()
    kids = " ".join("%d 0 R" % (10 + 2 * i) for i in range(8))
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.add(2, "<< /Type /Pages /Kids [%s] /Count 8 >>" % kids)
    for i in range(8):
        page, content = 10 + 2 * i, 11 + 2 * i
        pdf.add(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents %d 0 R >>"
                % content)
        pdf.stream(content, flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-content-shared", "eight pages sharing one bomb content stream", pages=8)
def bomb_content_shared():
    pdf = Pdf()
    kids = " ".join("%d 0 R" % (10 + i) for i in range(8))
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.add(2, "<< /Type /Pages /Kids [%s] /Count 8 >>" % kids)
    for i in range(8):
        pdf.add(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R >>")
    pdf.stream(4, flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-form-8draws", "one bomb form XObject drawn eight times")
def bomb_form_draws():
    pdf = one_page("q /Fm0 Do Q\n" * 8 + "0 0 1 rg 10 10 50 50 re f\n", "<< /XObject << /Fm0 10 0 R >> >>")
    pdf.stream(10, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-forms-8distinct", "eight different bomb form XObjects on one page")
def bomb_forms_distinct():
    names = " ".join("/Fm%d %d 0 R" % (i, 10 + i) for i in range(8))
    pdf = one_page("".join("q /Fm%d Do Q\n" % i for i in range(8)), "<< /XObject << %s >> >>" % names)
    for i in range(8):
        pdf.stream(10 + i, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-appearance-8annots", "eight annotations sharing one bomb appearance stream")
def bomb_appearances():
    annots = " ".join("%d 0 R" % (20 + i) for i in range(8))
    pdf = one_page("0 0 1 rg 10 10 50 50 re f\n", annots=annots)
    pdf.stream(10, "/Type /XObject /Subtype /Form /BBox [0 0 20 20] " + flate_filters(), bomb())
    for i in range(8):
        pdf.add(20 + i, "<< /Type /Annot /Subtype /Square /Rect [%d 10 %d 30] /AP << /N 10 0 R >> >>"
                % (10 + 20 * i, 30 + 20 * i))
    return pdf.bytes()


@fixture("bomb-type3-glyph", "a Type 3 font whose glyph procedure is a bomb")
def bomb_type3():
    pdf = one_page("BT /T3 12 Tf 20 100 Td (aaaa) Tj ET\n", "<< /Font << /T3 10 0 R >> >>")
    pdf.add(10, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
                " /CharProcs << /a 11 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
                " /FirstChar 97 /LastChar 97 /Widths [1000] /Resources << >> >>")
    pdf.stream(11, flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-tounicode", "a font whose ToUnicode CMap is a bomb")
def bomb_tounicode():
    pdf = one_page("BT /F1 12 Tf 20 100 Td (Hello) Tj ET\n", "<< /Font << /F1 10 0 R >> >>")
    pdf.add(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 11 0 R >>")
    pdf.stream(11, flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-cmap", "a Type 0 font whose encoding CMap is a bomb")
def bomb_cmap():
    pdf = one_page("BT /F1 12 Tf 20 100 Td <00410042> Tj ET\n", "<< /Font << /F1 10 0 R >> >>")
    pdf.add(10, "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding 11 0 R /DescendantFonts [12 0 R] >>")
    pdf.stream(11, "/Type /CMap /CMapName /Bomb /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity)"
                   " /Supplement 0 >> " + flate_filters(), bomb())
    pdf.add(12, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe)"
                " /Ordering (Identity) /Supplement 0 >> /FontDescriptor 13 0 R /DW 600 >>")
    pdf.add(13, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [0 -200 1000 900]"
                " /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>")
    return pdf.bytes()


@fixture("bomb-fontfile", "an embedded TrueType font program that is a bomb")
def bomb_fontfile():
    pdf = one_page("BT /F1 12 Tf 20 100 Td (Hello) Tj ET\n", "<< /Font << /F1 10 0 R >> >>")
    pdf.add(10, "<< /Type /Font /Subtype /TrueType /BaseFont /Bomb /FirstChar 32 /LastChar 126"
                " /Widths [%s] /FontDescriptor 11 0 R /Encoding /WinAnsiEncoding >>" % " ".join(["500"] * 95))
    pdf.add(11, "<< /Type /FontDescriptor /FontName /Bomb /Flags 32 /FontBBox [0 -200 1000 900]"
                " /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 12 0 R >>")
    pdf.stream(12, flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-fontfile3", "an embedded CFF font program that is a bomb")
def bomb_fontfile3():
    pdf = one_page("BT /F1 12 Tf 20 100 Td (Hello) Tj ET\n", "<< /Font << /F1 10 0 R >> >>")
    pdf.add(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Bomb /FirstChar 32 /LastChar 126"
                " /Widths [%s] /FontDescriptor 11 0 R >>" % " ".join(["500"] * 95))
    pdf.add(11, "<< /Type /FontDescriptor /FontName /Bomb /Flags 32 /FontBBox [0 -200 1000 900]"
                " /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 12 0 R >>")
    pdf.stream(12, "/Subtype /Type1C " + flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-object-stream", "the page's resources stored in an object stream that is a bomb")
def bomb_object_stream():
    pdf = one_page("0 0 1 rg 10 10 50 50 re f\n", "5 0 R")
    pdf.add(5, "<< >>")
    return pdf.bytes_with_object_stream([5], 6, bomb(), "/Type /ObjStm /N 1 /First 4 " + flate_filters())


@fixture("bomb-calculator", "an axial shading whose PostScript calculator function is a bomb")
def bomb_calculator():
    pdf = one_page("/Sh0 sh\n", "<< /Shading << /Sh0 10 0 R >> >>")
    pdf.add(10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function 11 0 R >>")
    pdf.stream(11, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] " + flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-sampled-function", "an axial shading whose sampled function's samples are a bomb")
def bomb_sampled():
    pdf = one_page("/Sh0 sh\n", "<< /Shading << /Sh0 10 0 R >> >>")
    pdf.add(10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function 11 0 R >>")
    pdf.stream(11, "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8 "
                   + flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-mesh-shading", "a free-form triangle mesh shading whose data is a bomb")
def bomb_mesh():
    pdf = one_page("/Sh0 sh\n", "<< /Shading << /Sh0 10 0 R >> >>")
    pdf.stream(10, "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8"
                   " /BitsPerFlag 8 /Decode [0 200 0 200 0 1 0 1 0 1] " + flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-tiling-pattern", "a tiling pattern whose cell content is a bomb")
def bomb_tiling():
    pdf = one_page("/Pattern cs /P0 scn 0 0 200 200 re f\n", "<< /Pattern << /P0 10 0 R >> >>")
    pdf.stream(10, "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20"
                   " /YStep 20 /Resources << >> " + flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-image", "an image whose sample data is a bomb")
def bomb_image():
    pdf = one_page("q 100 0 0 100 50 50 cm /Im0 Do Q\n", "<< /XObject << /Im0 10 0 R >> >>")
    pdf.stream(10, "/Type /XObject /Subtype /Image /Width 1000 /Height 1000 /ColorSpace /DeviceRGB"
                   " /BitsPerComponent 8 " + flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-icc-profile", "an ICC-based colour space whose profile is a bomb")
def bomb_icc():
    pdf = one_page("/CS0 cs 0.2 0.4 0.6 sc 10 10 100 100 re f\n", "<< /ColorSpace << /CS0 [/ICCBased 10 0 R] >> >>")
    pdf.stream(10, "/N 3 /Alternate /DeviceRGB " + flate_filters(), bomb())
    return pdf.bytes()


@fixture("bomb-metadata", "document metadata (XMP) that is a bomb")
def bomb_metadata():
    pdf = one_page("0 0 1 rg 10 10 50 50 re f\n")
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 10 0 R >>")
    pdf.stream(10, "/Type /Metadata /Subtype /XML " + flate_filters(), bomb())
    pdf.add(11, "<< /Title (Bomb) >>")
    return pdf.bytes(info=11)


# ---------------------------------------------------------------------------
# Pages whose text, paths and nesting would pass what an XML reader takes
# with its default limits (10,000,000 bytes a value, 256 levels), were
# they written as they come.

HUGE_STRING_BYTES = 200 << 20


@fixture("huge-string-tj", "one 200 MB string shown with Tj")
def huge_string_tj():
    content = b"BT /F1 10 Tf 10 100 Td (" + b"A" * HUGE_STRING_BYTES + b") Tj ET\n"
    pdf = one_page(None, "<< /Font << /F1 10 0 R >> >>")
    pdf.stream(4, "/Filter /FlateDecode", zlib.compress(content, 6))
    pdf.add(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    return pdf.bytes()


@fixture("huge-path", "one path of two million line segments")
def huge_path():
    lines = b"".join(b"%d %d l\n" % (i % 200, (i * 7) % 200) for i in range(2000000))
    pdf = one_page(None)
    pdf.stream(4, "/Filter /FlateDecode", zlib.compress(b"0 0 m\n" + lines + b"S\n", 6))
    return pdf.bytes()


@fixture("deep-nesting", "saved states, forms and tiling patterns nested far past 256 levels")
def deep_nesting():
    depth = 48
    # 400 saved states around forms 100 to 100 + depth, each drawing the
    # next inside a saved state and a clip, the innermost filling with
    # tiling patterns nested in each other's cells.
    pdf = one_page("q " * 400 + "/Fm100 Do " + "Q " * 400 + "\n",
                   "<< /XObject << /Fm100 100 0 R >> >>")
    for i in range(depth):
        n = 100 + i
        if i + 1 < depth:
            body, res = "q 1 0 0 1 0.1 0 cm 0 0 150 150 re W n /Fm%d Do Q" % (n + 1), "/XObject << /Fm%d %d 0 R >>" % (n + 1, n + 1)
        else:
            body, res = "/Pattern cs /P10 scn 0 0 100 100 re f", "/Pattern << /P10 10 0 R >>"
        pdf.stream(n, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << %s >>" % res, body)
    for k in range(12):
        n = 10 + k
        inner = "q " * 300 + ("/Pattern cs /P%d scn " % (n + 1) if k + 1 < 12 else "0 0 1 rg ") + \
            "/Tx Do 0 0 10 10 re f " + "Q " * 300
        res = "/XObject << /Tx 8 0 R >>" + (" /Pattern << /P%d %d 0 R >>" % (n + 1, n + 1) if k + 1 < 12 else "")
        pdf.stream(n, "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [1 1 9 9] /XStep 12"
                      " /YStep 12 /Resources << %s >>" % res, inner)
    # Cells draw no text of their own: a form in them does.
    pdf.stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 9 0 R >> >>",
               "BT /F1 4 Tf 1 1 Td (text) Tj 7 Tr (clip) Tj ET 0 0 5 5 re f")
    pdf.add(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    return pdf.bytes()


# ---------------------------------------------------------------------------
# Object numbers out of range.


@fixture("objnum-pieceinfo", "a page dictionary holding /PieceInfo 4294967296 0 R")
def objnum_pieceinfo():
    pdf = one_page("0 0 1 rg 10 10 50 50 re f\n", extra_page_entries=" /PieceInfo 4294967296 0 R")
    return pdf.bytes()


@fixture("objnum-length", "a content stream whose /Length is 4294967296 0 R")
def objnum_length():
    pdf = one_page(None)
    pdf.stream(4, "", "0 0 1 rg 10 10 50 50 re f", length="4294967296 0 R")
    return pdf.bytes()


@fixture("objnum-array", "references out of range inside arrays and in the trailer")
def objnum_array():
    pdf = one_page("0 0 1 rg 10 10 50 50 re f\n", annots="99999999999 0 R -4294967297 0 R 1e300 0 R")
    data = pdf.bytes()
    return data.replace(b"/Root 1 0 R", b"/Root 1 0 R /Info 4294967296 0 R")


@fixture("objnum-object-stream", "an out-of-range reference inside an object stream")
def objnum_object_stream():
    pdf = one_page("0 0 1 rg 10 10 50 50 re f\n", "5 0 R")
    pdf.add(5, "<< /XObject << /X 4294967296 0 R >> /ExtGState 4294967296 65536 R >>")
    return pdf.bytes_with_object_stream([5], 6)


# ---------------------------------------------------------------------------
# Absurd counts and sizes, and content that leaves its levels open.

HELVETICA = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"


def one_kid_claiming(count):
    pdf = one_page("0 0 1 rg 10 10 50 50 re f\n")
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count %s >>" % count)
    return pdf.bytes()


@fixture("count-huge", "a page tree of one kid that claims /Count 2147483647", status=2)
def count_huge():
    return one_kid_claiming("2147483647")


@fixture("count-two", "a page tree of one kid that claims /Count 2", status=2)
def count_two():
    return one_kid_claiming("2")


def flate_page(content, resources="<< >>"):
    """One page whose content stream is deflated `content` (bytes)."""
    pdf = one_page(None, resources)
    pdf.stream(4, "/Filter /FlateDecode", zlib.compress(content, 6))
    return pdf


@fixture("string-200mb", "one string of 200 MB shown with Tj")
def string_200mb():
    content = b"BT /F1 12 Tf 10 100 Td (" + b"A" * (200 << 20) + b") Tj ET\n"
    return flate_page(content, HELVETICA).bytes()


@fixture("tj-array-20m", "a TJ array of 20 million items")
def tj_array_20m():
    content = b"BT /F1 12 Tf 10 100 Td [" + b"(A) -10 " * (10 * 1000 * 1000) + b"] TJ ET\n"
    return flate_page(content, HELVETICA).bytes()


@fixture("nested-q-100k", "100,000 nested q around one fill")
def nested_q_100k():
    n = 100 * 1000
    return flate_page(b"q " * n + b"0 0 1 rg 10 10 50 50 re f " + b"Q " * n + b"\n").bytes()


@fixture("cm-10k", "10,000 cm, each after content")
def cm_10k():
    return flate_page(b"1 0 0 1 0.01 0 cm 0 0 1 1 re f\n" * 10000).bytes()


@fixture("appearance-unbalanced", "an annotation appearance that leaves a clip and two saved states open")
def appearance_unbalanced():
    pdf = one_page("0 0 1 rg 10 10 50 50 re f\n", annots="10 0 R")
    pdf.add(10, "<< /Type /Annot /Subtype /Square /Rect [20 20 120 120] /AP << /N 11 0 R >> >>")
    pdf.stream(11, "/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "q 0 0 100 100 re W n q 1 0 0 rg 0 0 50 50 re f")
    return pdf.bytes()


@fixture("bad-strings", "a bad hex string in the document information and in a bookmark title")
def bad_strings():
    pdf = one_page("0 0 1 rg 10 10 50 50 re f\n")
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>")
    pdf.add(10, "<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>")
    pdf.add(11, "<< /Title <4G4H> /Parent 10 0 R /Dest [3 0 R /Fit] >>")
    pdf.add(12, "<< /Title <41zz42> /Author (A\\000B) >>")
    return pdf.bytes(info=12)


@fixture("ocmd-too-deep", "an optional-content expression nested past the parser's limit, named by the "
         "configuration, an annotation and the page's marked content", pages=2)
def ocmd_too_deep():
    pdf = Pdf()
    depth = 1200
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R 11 0 R] /D << /ON [10 0 R] /Order [10 0 R 11 0 R] >> >> >>")
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>")
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Properties << /M 11 0 R >> >>"
               " /Contents 4 0 R /Annots [12 0 R] >>")
    pdf.stream(4, "", "/OC /M BDC 0 0 1 rg 10 10 50 50 re f EMC 1 0 0 rg 100 100 50 50 re f\n")
    pdf.add(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>")
    pdf.stream(6, "", "0 1 0 rg 10 10 50 50 re f\n")
    pdf.add(10, "<< /Type /OCG /Name (Layer) >>")
    pdf.add(11, "<< /Type /OCMD /OCGs [10 0 R] /VE " + "[/Not " * depth + "10 0 R" + "]" * depth + " >>")
    pdf.add(12, "<< /Type /Annot /Subtype /Square /Rect [20 120 80 180] /OC 11 0 R /AP << /N 13 0 R >> >>")
    pdf.stream(13, "/Type /XObject /Subtype /Form /BBox [0 0 60 60]", "0 0 1 rg 0 0 60 60 re f")
    return pdf.bytes()


@fixture("freetext-huge-rich-text", "a free-text annotation without appearance whose rich text asks for a 1e30 pt font")
def freetext_huge_rich_text():
    pdf = one_page("0 0 1 rg 10 10 50 50 re f\n", annots="10 0 R")
    pdf.add(10, "<< /Type /Annot /Subtype /FreeText /Rect [10 10 190 190] /Contents (Text) /DA (/Helv 10 Tf 0 g)"
                " /RC (<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\">"
                "<p style=\"font-size:1e30pt\">x y z</p><p>second</p></body>) >>")
    return pdf.bytes()


def main(argv):
    if len(argv) >= 2 and argv[1] == "--list":
        for name, (_, summary, pages, _status) in FIXTURES.items():
            print("%-28s %d  %s" % (name, pages, summary))
        return 0
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 1
    out_dir = argv[1]
    names = argv[2:] or list(FIXTURES)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "manifest.tsv"), "w") as manifest:
        for name in names:
            if name not in FIXTURES:
                sys.stderr.write("unknown fixture: %s\n" % name)
                return 1
            make, summary, pages, status = FIXTURES[name]
            with open(os.path.join(out_dir, name + ".pdf"), "wb") as f:
                f.write(make())
            manifest.write("%s.pdf\t%d\t%d\t%s\n" % (name, pages, status, summary))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
