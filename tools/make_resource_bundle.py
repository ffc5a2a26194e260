#!/usr/bin/env python3
"""Builds the library's built-in resource document.

The document is a PDF whose trailer holds four dictionaries:
  /C   the predefined CMaps by name, each a CMap stream;
  /F   the fourteen standard Type 1 fonts by name, each a font dictionary
       with /Widths and a descriptor with the font program (/FontFile);
  /FT  the same fourteen programs by name as FreeType reads them: their
       charstrings and subroutines stored without their own encryption
       (lenIV -1), which saves FreeType decrypting each one when it opens
       the font; the glyphs are the same. /F's programs are the ones that
       documents embed;
  /JS  one entry, /compiled.js, the script stream.
Every stream is packed with the library's "_zelLZMA" filter (one LZMA
properties byte, the 32-bit little-endian dictionary size, then the raw
LZMA data ended by an end marker) unless packing saves less than a quarter
of it: such a stream, like a Type 1 program whose larger part is encrypted,
is stored as it is, since decoding LZMA costs far more than the few bytes
it would save.

Usage: make_resource_bundle.py --cmap-dir DIR --type1-dir DIR --afm-dir DIR
                               --cmap-list FILE [--script FILE] --output FILE
"""

import argparse
import lzma
import os
import re
import sys

from cmap_sources import find_cmap_programs
from standard_fonts import STANDARD_FONTS, read_afm

MAX_DICT = 1 << 20


def pack_lzma(data):
    """The "_zelLZMA" form of `data`."""
    dict_size = 4096
    while dict_size < len(data) and dict_size < MAX_DICT:
        dict_size <<= 1
    filters = [{"id": lzma.FILTER_LZMA1, "preset": 9 | lzma.PRESET_EXTREME, "dict_size": dict_size}]
    alone = lzma.compress(data, format=lzma.FORMAT_ALONE, filters=filters)
    # The .lzma header is 5 property bytes and an 8-byte size; the size goes.
    return alone[:5] + alone[13:]


def read_glyphs(path):
    """Header values and (code, width, name) rows of an AFM file."""
    header, lines = read_afm(path)
    glyphs = []
    for entries in lines:
        if entries.get("N"):
            glyphs.append((int(entries.get("C", -1)), int(round(float(entries.get("WX", 0)))), entries["N"]))
    return header, glyphs


def pfb_segments(data):
    """Length1 (clear text) and Length2 (binary part) of a PFB program."""
    pos, lengths = 0, {1: 0, 2: 0}
    seen_binary = False
    while pos + 2 <= len(data) and data[pos] == 0x80:
        kind = data[pos + 1]
        if kind == 3:
            break
        size = int.from_bytes(data[pos + 2:pos + 6], "little")
        if kind == 2:
            seen_binary = True
            lengths[2] += size
        elif kind == 1 and not seen_binary:
            lengths[1] += size
        pos += 6 + size
    if lengths[1] == 0 or lengths[2] == 0:
        raise SystemExit("not a segmented Type 1 program")
    return lengths[1], lengths[2]


EEXEC_KEY = 55665
CHARSTRING_KEY = 4330
LEN_IV = 4


def t1_decrypt(data, key):
    out = bytearray(len(data))
    r = key
    for i, c in enumerate(data):
        out[i] = c ^ (r >> 8)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def t1_encrypt(data, key):
    out = bytearray(len(data))
    r = key
    for i, p in enumerate(data):
        c = p ^ (r >> 8)
        out[i] = c
        r = ((c + r) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def pfb_parts(data):
    """The segments of a PFB program as (type, bytes), up to the end mark."""
    pos, parts = 0, []
    while pos + 6 <= len(data) and data[pos] == 0x80 and data[pos + 1] in (1, 2):
        size = int.from_bytes(data[pos + 2:pos + 6], "little")
        parts.append((data[pos + 1], data[pos + 6:pos + 6 + size]))
        pos += 6 + size
    return parts


CHARSTRING_HEAD = re.compile(rb"(\d+) (RD|-\|) ")


def clear_charstrings(program):
    """The program with every charstring and subroutine decrypted (lenIV -1)."""
    parts = pfb_parts(program)
    kinds = [k for k, _ in parts]
    if kinds[:1] != [1] or 2 not in kinds:
        raise SystemExit("not a segmented Type 1 program")
    first_binary = kinds.index(2)
    last_binary = len(kinds) - 1 - kinds[::-1].index(2)
    if any(k != 2 for k in kinds[first_binary:last_binary + 1]):
        raise SystemExit("clear text between the encrypted segments")
    head = b"".join(b for _, b in parts[:first_binary])
    private = t1_decrypt(b"".join(b for _, b in parts[first_binary:last_binary + 1]), EEXEC_KEY)
    tail = b"".join(b for _, b in parts[last_binary + 1:])
    if b"/lenIV" in private:
        raise SystemExit("a program with its own lenIV")
    out = bytearray(private[:4])
    pos, count = 4, 0
    while True:
        m = CHARSTRING_HEAD.search(private, pos)
        if not m:
            out += private[pos:]
            break
        size = int(m.group(1))
        start = m.end()
        if size < LEN_IV or start + size > len(private):
            raise SystemExit("a charstring runs past the program")
        plain = t1_decrypt(private[start:start + size], CHARSTRING_KEY)[LEN_IV:]
        out += private[pos:m.start()] + b"%d %s " % (len(plain), m.group(2)) + plain
        pos = start + size
        count += 1
    text = bytes(out)
    at = text.find(b"begin", text.find(b"/Private"))
    if count == 0 or at < 0:
        raise SystemExit("no private dictionary or charstrings")
    at += len(b"begin")
    text = text[:at] + b"\n/lenIV -1 def" + text[at:]

    def segment(kind, data):
        return bytes([0x80, kind]) + len(data).to_bytes(4, "little") + data

    return segment(1, head) + segment(2, t1_encrypt(text, EEXEC_KEY)) + (segment(1, tail) if tail else b"") + b"\x80\x03"


class PdfWriter:
    def __init__(self):
        self.objects = []  # bytes of each object body, numbered from 1

    def add(self, body):
        self.objects.append(body)
        return len(self.objects)

    def reserve(self):
        self.objects.append(None)
        return len(self.objects)

    def set(self, num, body):
        self.objects[num - 1] = body

    def stream(self, entries, data):
        packed = pack_lzma(data)
        if 4 * len(packed) <= 3 * len(data):
            head = "<< %s /Filter /_zelLZMA /Length %d >>\nstream\n" % (entries, len(packed))
        else:
            packed = data
            head = "<< %s /Length %d >>\nstream\n" % (entries, len(packed))
        return self.add(head.encode("latin-1") + packed + b"\nendstream")

    def raw_stream(self, data):
        """A stream stored as it is, read without decoding."""
        return self.add(b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")

    def finish(self, trailer):
        out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for num, body in enumerate(self.objects, 1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % num + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for off in offsets:
            out += b"%010d 00000 n \n" % off
        out += b"trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (
            len(self.objects) + 1, trailer.encode("latin-1"), xref)
        return bytes(out)


def font_objects(pdf, std_name, stem, flags, angle, type1_dir, afm_dir):
    header, glyphs = read_glyphs(os.path.join(afm_dir, stem + ".afm"))
    with open(os.path.join(type1_dir, stem + ".pfb"), "rb") as f:
        program = f.read()
    length1, length2 = pfb_segments(program)
    widths_by_name = {name: width for _, width, name in glyphs}
    by_code = {code: name for code, _, name in glyphs if 0 <= code <= 255}
    space = widths_by_name.get(by_code.get(32, "space"), 0)
    widths = [widths_by_name[by_code[c]] if c in by_code else space for c in range(256)]
    bbox = [int(round(float(v))) for v in header["FontBBox"].split()]
    drawn = [w for _, w, _ in glyphs if w > 0]
    avg = int(round(sum(drawn) / len(drawn))) if drawn else 0
    stem_v = int(round(float(header.get("StdVW", "80"))))
    cap = int(round(float(header.get("CapHeight", str(bbox[3])))))

    file_num = pdf.stream("/Length1 %d /Length2 %d /Length3 0" % (length1, length2), program)
    desc_num = pdf.add((
        "<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [%d %d %d %d] "
        "/Ascent %d /Descent %d /CapHeight %d /AvgWidth %d /ItalicAngle %d /StemV %d "
        "/MaxWidth 255 /FontFile %d 0 R >>" % (
            std_name, flags, bbox[0], bbox[1], bbox[2], bbox[3], bbox[3], bbox[1], cap, avg,
            angle, stem_v, file_num)).encode("latin-1"))
    rows = []
    for i in range(0, 256, 16):
        rows.append(" ".join(str(w) for w in widths[i:i + 16]))
    font_num = pdf.add((
        "<< /Type /Font /Subtype /Type1 /BaseFont /%s /FirstChar 0 /LastChar 255 "
        "/Widths [%s] /FontDescriptor %d 0 R >>" % (std_name, "\n".join(rows), desc_num)
    ).encode("latin-1"))
    return font_num, clear_charstrings(program)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cmap-dir", required=True)
    ap.add_argument("--type1-dir", required=True)
    ap.add_argument("--afm-dir", required=True)
    ap.add_argument("--cmap-list", required=True)
    ap.add_argument("--script", help="the script implementation compiled.js")
    ap.add_argument("--output", required=True)
    args = ap.parse_args()

    cmap_names, found = find_cmap_programs(args.cmap_list, args.cmap_dir)
    missing = [n for n in cmap_names if n not in found]
    if missing:
        sys.exit("CMaps not found under %s: %s" % (args.cmap_dir, " ".join(missing)))

    pdf = PdfWriter()
    pages = pdf.add(b"<< /Type /Pages /Kids [] /Count 0 >>")
    catalog = pdf.add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages)
    info = pdf.add(b"<< /Producer (dravik resource document) >>")

    cmap_entries = []
    for name in sorted(cmap_names):
        with open(found[name], "rb") as f:
            num = pdf.stream("", f.read())
        cmap_entries.append("/%s %d 0 R" % (name, num))

    font_entries = []
    clear_entries = []
    for std_name, stem, flags, angle in STANDARD_FONTS:
        num, clear = font_objects(pdf, std_name, stem, flags, angle, args.type1_dir, args.afm_dir)
        font_entries.append("/%s %d 0 R" % (std_name, num))
        clear_entries.append((std_name, clear))

    script_bytes = b"/* no compiled script */\n"
    if args.script:
        with open(args.script, "rb") as f:
            script_bytes = f.read()
    script = pdf.stream("", script_bytes)
    # Last, so that the objects before keep their numbers.
    clear_entries = ["/%s %d 0 R" % (name, pdf.raw_stream(clear)) for name, clear in clear_entries]

    trailer = ("/Root %d 0 R /Info %d 0 R /ID [<5A454C5245534F555243455300000001> "
               "<5A454C5245534F555243455300000001>] /C << %s >> /F << %s >> "
               "/FT << %s >> /JS << /compiled.js %d 0 R >>" % (
                   catalog, info, " ".join(cmap_entries), " ".join(sorted(font_entries)),
                   " ".join(sorted(clear_entries)), script))
    data = pdf.finish(trailer)
    tmp = args.output + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
