#!/usr/bin/env python3
"""Writes the generated seeds of tests/data/fuzz/<target>/.

The hand-made seeds of each folder stay as they are. This adds the seeds
of the targets that had none (brotli, image2, lzw), and for every target a
damaged copy of its first seed (cut in half, and with bytes flipped in the
middle) and an empty input, so that each replay meets valid, broken and
empty data. Run it from anywhere; it rewrites only the files it makes.
"""
import ctypes
import ctypes.util
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "fuzz")
GENERATED = ("broken-cut", "broken-flipped", "empty")


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def lzw_encode(data, early=1):
    """PDF LZW: 9- to 12-bit codes, clear 256, end 257, early change by default."""
    table = {bytes([i]): i for i in range(256)}
    next_code, width = 258, 9
    out, acc, bits = bytearray(), 0, 0

    def put(code):
        nonlocal acc, bits
        acc = (acc << width) | code
        bits += width
        while bits >= 8:
            bits -= 8
            out.append((acc >> bits) & 0xFF)

    put(256)
    w = b""
    for b in data:
        wc = w + bytes([b])
        if wc in table:
            w = wc
            continue
        put(table[w])
        table[wc] = next_code
        next_code += 1
        if next_code + early > (1 << width) and width < 12:
            width += 1
        w = bytes([b])
    if w:
        put(table[w])
    put(257)
    if bits:
        out.append((acc << (8 - bits)) & 0xFF)
    return bytes(out)


def brotli_encode(data):
    lib = ctypes.CDLL(ctypes.util.find_library("brotlienc") or "libbrotlienc.so.1")
    size = ctypes.c_size_t(len(data) + 1024)
    out = ctypes.create_string_buffer(size.value)
    ok = lib.BrotliEncoderCompress(5, 22, 0, ctypes.c_size_t(len(data)), data, ctypes.byref(size), out)
    if not ok:
        raise RuntimeError("brotli encoder failed")
    return out.raw[: size.value]


def new_targets():
    text = b"A line of text that repeats, a line of text that repeats, and ends.\n" * 3
    # Parameter bytes: buffer size, window piece.
    write("brotli", "text", bytes([3, 7]) + brotli_encode(text))
    # Parameter bytes: early change, buffer size, window piece.
    write("lzw", "text", bytes([1, 40, 7]) + lzw_encode(text))
    write("lzw", "late-change", bytes([0, 200, 127]) + lzw_encode(text, early=0))
    # Parameter bytes: width-1, height-1, bpc index, space, [hival], filter,
    # mask kind, mask width-1, mask height-1, mask bpc index, then samples.
    gray = bytes([3, 1, 3, 0, 0, 0, 0, 0, 3]) + bytes(range(0, 256, 32))
    write("image2", "gray-rgb", gray)
    rgb_alpha = bytes([1, 1, 3, 1, 1, 2, 1, 1, 3, 20]) + bytes(range(12)) + bytes([255, 0, 128, 64])
    write("image2", "rgb-soft-mask", rgb_alpha)
    indexed_key = bytes([7, 0, 0, 3, 1, 2, 1, 0, 0, 0, 0, 1, 1]) + bytes([0b10110010])
    write("image2", "indexed-color-key", indexed_key)


def formatter_seeds():
    # Parameter bytes: kind (0 number, 1 date-time, 2 pass-through), locale,
    # then the code, a zero byte and the value text.
    seeds = {
        "number-sections": (0, 0, b"#,##0.00;[Red]-#,##0.00", b"-1234.5"),
        "fraction": (0, 0, b"# ??/??", b"0.333"),
        "scientific": (0, 0, b"##0.0E+0", b"12345"),
        "literals": (0, 0, rb'"Total: "0.00\;_)*-[$-409]', b"12.5"),
        "pdf-date": (1, 0, b":YYYYMMDDHHmmSS-07'00'", b"45000.5"),
        "elapsed": (1, 1, b"[h]:mm:ss.000 AM/PM dddd mmmm", b"1.5"),
        "text-section": (2, 3, b"General;@;0;[>100]0", b"x"),
    }
    for name, (kind, locale, code, value) in seeds.items():
        write("data_formatter", name, bytes([kind, locale]) + code + b"\0" + value)


def raster_seeds():
    """Programs of the raster target: a header byte, then commands."""
    import struct

    def pt(cmd, x, y):
        return bytes([cmd]) + struct.pack(">hh", int(x * 256), int(y * 256))

    def poly(points):
        out = pt(0, *points[0])
        for p in points[1:]:
            out += pt(1, *p)
        return out + bytes([2])

    triangle = poly([(3.5, 4.25), (44.75, 9.5), (12.0, 40.5)])
    square = poly([(8, 8), (40, 8), (40, 40), (8, 40)])
    fill = bytes([3, 255, 128, 0, 0, 200])
    write("raster", "fill", bytes([0]) + triangle + fill)
    write("raster", "deferred-clip", bytes([1]) + square + bytes([4]) + triangle + fill)
    write("raster", "nested", bytes([0, 7]) + square + bytes([5, 7]) + triangle + bytes([4]) + square + fill
          + bytes([8, 8, 8, 8]) + triangle + fill)
    special = bytes([0]) + struct.pack(">h", 0x7FF0) + struct.pack(">h", 10) + pt(1, 30, 30) \
        + bytes([1]) + struct.pack(">hh", 0x7FF3, 0x7FF2) + bytes([2]) + fill
    write("raster", "special-values", bytes([6]) + special)
    mask = bytes([9, 4, 3]) + struct.pack(">hh", 5, 6) + bytes(range(12))
    write("raster", "mask-serialise", bytes([8]) + square + bytes([5]) + mask + bytes([11, 1, 3, 0x40, 130, 120])
          + triangle + bytes([10, 5, 12, 22]) + triangle + fill + bytes([14, 2, 0, 0, 20, 20, 10, 10, 40, 40])
          + square + fill + bytes([15, 1]))


def hint_table_seeds():
    """Hint streams of linearized files: parameter bytes, then table data."""
    import struct

    class Bits:
        def __init__(self):
            self.out, self.acc, self.n = bytearray(), 0, 0

        def put(self, value, width):
            for i in range(width - 1, -1, -1):
                self.acc = self.acc << 1 | (value >> i & 1)
                self.n += 1
                if self.n == 8:
                    self.out.append(self.acc)
                    self.acc, self.n = 0, 0

        def align(self):
            if self.n:
                self.put(0, 8 - self.n)

    def table(fields):
        b = Bits()
        for f in fields:
            if f is None:
                b.align()
            else:
                b.put(*f)
        b.align()
        return bytes(b.out)

    # Two pages (3 and 5 objects, 100 and 60 bytes), page 1 sharing groups
    # 1 and 2; three shared groups; an outline table.
    page = table([(3, 32), (500, 32), (2, 16), (60, 32), (6, 16), (0, 32), (0, 16), (0, 32), (0, 16),
                  (2, 16), (2, 16), (4, 16), (8, 16), (0, 2), (2, 2), None, (40, 6), (0, 6), None,
                  (0, 2), (2, 2), None, (1, 2), (2, 2), None, (0, 4), (0, 4), None])
    shared = table([(40, 32), (2000, 32), (1, 32), (3, 32), (0, 16), (20, 32), (5, 16),
                    (20, 5), (0, 5), (10, 5), None, (0, 1), (0, 1), (0, 1)])
    outline = table([(70, 32), (1900, 32), (4, 32), (100, 32)])
    data = page + shared + outline
    params = struct.pack(">HHBHHHH", 2, len(page), 1, len(page) + len(shared), 0, 550, 50) + bytes([0, 15, 160])
    write("hint_table", "two-pages", params + data)
    # One page of 4 objects and 900 bytes: every per-page field 0 bits wide.
    one = table([(4, 32), (300, 32), (0, 16), (900, 32), (0, 16), (0, 32), (0, 16), (0, 32), (0, 16),
                 (0, 16), (0, 16), (0, 16), (0, 16)])
    one_shared = table([(1, 32), (0, 32), (4, 32), (4, 32), (0, 16), (20, 32), (0, 16), (0, 1), (0, 1), (0, 1),
                        (0, 1)])
    write("hint_table", "one-page", struct.pack(">HHBHHHH", 1, len(one), 0, 0, 0, 0, 0) + bytes([0, 0, 0])
          + one + one_shared)


def metafile_seeds():
    """EMF and WMF pictures touching each family of records."""
    import struct

    def rec(kind, *fields):
        body = b"".join(struct.pack("<i" if f < 0 else "<I", f) for f in fields)
        return struct.pack("<II", kind, 8 + len(body)) + body

    def emf(records, handles=8):
        body = b"".join(records) + rec(14, 0, 16, 20)
        head = struct.pack("<II4i4iIIIIHHIII4i5I", 1, 108, 0, 0, 999, 999, 0, 0, 10000, 10000,
                           0x464D4520, 0x10000, 108 + len(body), len(records) + 2, handles, 0,
                           0, 0, 0, 1000, 1000, 100, 100, 0, 0, 0, 0, 0)
        return head + body

    dib = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0) + bytes(range(16))
    stretch = struct.pack("<4i6i4I4I", 0, 0, 10, 10, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16,
                          0, 0xCC0020, 500, 500) + dib
    text = struct.pack("<4iIff", 0, 0, 100, 100, 1, 1.0, 1.0) + struct.pack(
        "<iiIIIiiiiI", 100, 200, 2, 76, 0, 0, 0, -1, -1, 0) + "Hi".encode("utf-16-le")
    font = struct.pack("<I5i8B", 1, -20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + "Arial".encode("utf-16-le").ljust(64, b"\0")
    write("metafile", "shapes.emf", emf([
        rec(38, 1, 0, 1, 0, 0xFF), rec(37, 1), rec(39, 2, 2, 0xFF00, 4), rec(37, 2), rec(18, 2),
        rec(43, 0, 0, 500, 500), rec(42, 100, 100, 400, 300), rec(33), rec(30, 10, 10, 600, 600),
        rec(3, 0, 0, 0, 0, 3, 0, 0, 900, 0, 450, 900), rec(34, 0xFFFFFFFF),
        rec(59), rec(27, 0, 0), rec(54, 300, 300), rec(60), rec(67, 1), rec(64, 0, 0, 0, 0),
        rec(81, *struct.unpack("<%dI" % (len(stretch) // 4), stretch)),
        rec(82, *struct.unpack("<%dI" % (len(font) // 4), font)), rec(37, 1),
        struct.pack("<II", 84, 8 + len(text)) + text,
    ]))

    def wrec(function, *params):
        body = b"".join(struct.pack("<h", p) for p in params)
        return struct.pack("<IH", 3 + len(body) // 2, function) + body

    wmf_head = struct.pack("<HHHIHIH", 1, 9, 0x300, 0, 0, 0, 0)
    place = struct.pack("<IHhhhhHIH", 0x9AC6CDD7, 0, 0, 0, 1000, 1000, 1440, 0, 0)
    records = [wrec(0x020B, 0, 0), wrec(0x020C, 1000, 1000), wrec(0x02FA, 0, 1, 0, 0xFF, 0),
               wrec(0x012D, 0), wrec(0x02FC, 0, 0xFF, 0, 0), wrec(0x012D, 1), wrec(0x041B, 900, 900, 100, 100),
               wrec(0x0324, 3, 0, 0, 500, 0, 250, 500), wrec(0x0521, 2, 0x6948, 30, 20), wrec(0)]
    write("metafile", "placeable.wmf", place + wmf_head + b"".join(records))
def qzd_page_seeds():
    # First byte even: the rest is page content; odd: generator program bytes.
    raw = {
        "text-and-paths": b"BT /F1 12 Tf 10 10 Td 3 Tc (Hello) Tj 0 -14 Td [(Wor) -500 (ld)] TJ ET "
                          b"q 1 0 0 RG 0 0 50 50 re B* Q 10 10 m 20 20 l S W n",
        "forms-and-state": b"q /Fm0 Do Q /Im0 Do /OC0 BDC BT /F2 9 Tf 5 Tr (AB) Tj ET EMC /Sh0 sh",
        "bad-path": b"0 0 m 1 2 3 c 4 5 l 7 8 re h f* 1 0 0 1 0 0 cm W* n",
    }
    for name, content in raw.items():
        write("qzd_page", name, b"\x00" + content)
    write("qzd_page", "generated", bytes([1] + [i * 37 % 251 for i in range(400)]))
def render_image_seeds():
    """Header bytes: width, height, depth, space, mask, placement, flags."""
    import zlib
    rgb = bytes((x * 40) % 256 for x in range(7 * 7 * 3))
    write("render_image", "rgb-upright", bytes([3, 3, 3, 1, 0, 0, 0]) + rgb)
    write("render_image", "rgb-rotated-clipped-half", bytes([3, 3, 3, 1, 0, 8, 2]) + rgb)
    write("render_image", "gray-flate-soft-mask", bytes([4, 4, 3, 0, 4, 4, 1]) + zlib.compress(bytes(range(256))))
    write("render_image", "indexed-2bit-skew", bytes([2, 2, 1, 3, 0, 5, 0]) + bytes([0x1B, 0x80]))
    write("render_image", "stencil-mirror", bytes([5, 4, 0, 0, 6, 1, 0]) + bytes(range(0, 256, 7)))
    write("render_image", "huge-mask-thin", bytes([9, 9, 0, 0, 6, 10, 0]) + bytes(8))
    write("render_image", "devicen-40", bytes([1, 1, 3, 7, 0, 0, 0]) + bytes(200))
    write("render_image", "color-key-reversed", bytes([2, 2, 3, 0, 2, 3, 0]) + bytes(range(8)))
    write("render_image", "near-singular", bytes([4, 4, 3, 1, 9, 7, 0]) + rgb)


def slice_renderers_seeds():
    """Header bytes: kind, width, height, components, placement, scale,
    slice rows, flags, level fraction, edge kinds."""
    samples = bytes((x * 53 + 7) % 256 for x in range(40 * 40 * 5))
    write("slice_renderers", "scaled-bgra-upright", bytes([0, 9, 7, 1, 0, 4, 3, 0, 192, 0]) + samples)
    write("slice_renderers", "scaled-cmyka-flipped", bytes([1, 8, 8, 3, 1, 5, 2, 0x82, 192, 0]) + samples)
    write("slice_renderers", "scaled-mask-two-levels", bytes([2, 16, 16, 0, 0, 2, 4, 0x02, 100, 0]) + samples)
    write("slice_renderers", "mask-turned", bytes([3, 12, 10, 0, 4, 3, 3, 0x06, 150, 6]) + samples)
    write("slice_renderers", "generic-skew-clip", bytes([4, 10, 10, 1, 5, 3, 2, 0x61, 192, 9]) + samples)
    write("slice_renderers", "generic-resample", bytes([5, 40, 40, 2, 0, 1, 5, 0x05, 192, 0]) + samples)
    write("slice_renderers", "accumulation", bytes([6, 40, 40, 0, 0, 1, 7, 0, 192, 0]) + samples)
    write("slice_renderers", "near-singular", bytes([4, 5, 5, 1, 6, 9, 1, 0x10, 192, 3]) + samples)
    write("slice_renderers", "not-finite", bytes([3, 5, 5, 0, 9, 9, 1, 0, 300 % 256, 5]) + samples)
    write("slice_renderers", "far-off", bytes([0, 5, 5, 1, 8, 9, 1, 0, 192, 0]) + samples)


def damaged_copies():
    for target in sorted(os.listdir(ROOT)):
        folder = os.path.join(ROOT, target)
        if not os.path.isdir(folder):
            continue
        seeds = sorted(n for n in os.listdir(folder) if n not in GENERATED)
        if not seeds:
            continue
        with open(os.path.join(folder, seeds[0]), "rb") as f:
            first = f.read()
        write(target, "broken-cut", first[: max(1, len(first) // 2)])
        flipped = bytearray(first)
        middle = len(flipped) // 2
        for i in range(middle, min(len(flipped), middle + 6)):
            flipped[i] ^= 0xA5
        write(target, "broken-flipped", bytes(flipped))
        write(target, "empty", b"")


if __name__ == "__main__":
    new_targets()
    formatter_seeds()
    raster_seeds()
    hint_table_seeds()
    metafile_seeds()
    qzd_page_seeds()
    render_image_seeds()
    slice_renderers_seeds()
    damaged_copies()
