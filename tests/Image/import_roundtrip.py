#!/usr/bin/python3
"""Imports image files made by independent tools into one-page PDFs and
checks the result with independent readers.

Usage: import_roundtrip.py IMPORT_TOOL WORKDIR

Fixtures come from PIL, ImageMagick (CALS, BMP RLE), tiffcp (planar, tiled,
JPEG-YCbCr), opj_compress (JP2, raw J2K) and JxrEncApp. Each file is
imported into a page of W x H points that the image fills; the saved file
must pass `qpdf --check`, and its rendering must equal what PIL decodes from
the source over white: exactly for lossless formats, within a small
tolerance for JPEG and JPEG 2000. pdftoppm interpolates images drawn at
their own size, so pages are rendered at four times 72 dpi and sampled at
pixel centres; CMYK sources are compared in CMYK through Ghostscript's
tiff32nc device. Exit 77 when a tool is missing.
"""
import os
import shutil
import subprocess
import sys

try:
    from PIL import Image, ImageChops, ImageOps
except ImportError:
    print("PIL is missing (python3-pil)")
    sys.exit(77)

TOOLS = ["qpdf", "pdftoppm", "gs", "convert", "tiffcp", "opj_compress", "opj_decompress", "JxrEncApp", "jbig2dec"]
SCALE = 4
W, H = 41, 29


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def gradient(mode="RGB", w=W, h=H):
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = ((x * 6 + y) % 256, (y * 9 + 3 * x) % 256, ((x ^ y) * 7) % 256)
    return im if mode == "RGB" else im.convert(mode)


def with_alpha(im):
    im = im.convert("RGBA")
    a = Image.new("L", im.size)
    pa = a.load()
    for y in range(im.size[1]):
        for x in range(im.size[0]):
            pa[x, y] = 255 if x < 8 else (x * 13 + y * 5) % 256
    im.putalpha(a)
    return im


def exif_bytes():
    exif = Image.Exif()
    exif[0x0112] = 1  # orientation
    exif[0x011A] = 300.0
    exif[0x011B] = 300.0
    exif[0x0128] = 2
    return exif.tobytes()


def grey16_value(x, y):
    return (x * 1500 + y * 700) % 65536


def grey16_expected():
    """The 16-bit grey image as an 8-bit page shows it: high bytes, the key
    value transparent over white."""
    im = Image.new("L", (W, H))
    px = im.load()
    key = grey16_value(5, 5)
    for y in range(H):
        for x in range(W):
            v = grey16_value(x, y)
            px[x, y] = 255 if v == key else v >> 8
    return im


def write_grey16_trns(path):
    """A 16-bit grey PNG whose tRNS chunk makes one grey value transparent
    (PIL cannot write that chunk for 16-bit grey)."""
    import struct
    import zlib

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b""
    for y in range(H):
        rows += b"\0" + b"".join(struct.pack(">H", grey16_value(x, y)) for x in range(W))
    key = grey16_value(5, 5)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 16, 0, 0, 0, 0))
    png += chunk(b"tRNS", struct.pack(">H", key)) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def make_fixtures(d):
    """(name, path, kind, reference) with kind 'exact', 'alpha' (blending
    may round by one), 'lossy', 'cmyk' or 'cmyk-lossy'; the reference is the
    file PIL decodes for the expected pixels (the fixture itself when None)."""
    out = []
    g = gradient()

    def add(name, kind="exact", reference=None):
        out.append((name, os.path.join(d, name), kind, reference))
        return os.path.join(d, name)

    def reference(name, im):
        path = os.path.join(d, name + ".ref.png")
        im.save(path)
        return path

    srgb = None
    try:
        from PIL import ImageCms
        srgb = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    except Exception:
        pass
    g.convert("L").save(add("grey.jpg", "lossy"), quality=95, dpi=(72, 72))
    g.save(add("rgb_exif.jpg", "lossy"), quality=95, exif=exif_bytes())
    if srgb:
        g.save(add("rgb_icc.jpg", "lossy"), quality=95, icc_profile=srgb)
    g.convert("CMYK").save(add("cmyk.jpg", "cmyk-lossy"), quality=95, dpi=(150, 150))

    p = g.convert("P", palette=Image.ADAPTIVE, colors=12)
    p.info["transparency"] = 3
    p.save(add("palette_trns.png"), transparency=3)
    write_grey16_trns(add("grey16_trns.png", "exact", reference("grey16_trns", grey16_expected())))
    g.save(add("interlaced.png"), interlace=1)
    with_alpha(g).save(add("rgba.png", "alpha"))
    g.convert("L").save(add("grey.png"))

    gp = g.convert("P", palette=Image.ADAPTIVE, colors=32)
    gp.save(add("transparent.gif"), transparency=0)
    frames = [gp, g.rotate(90).convert("P", palette=Image.ADAPTIVE, colors=32)]
    frames[0].save(add("animated.gif"), save_all=True, append_images=frames[1:], duration=100, loop=0)

    g.convert("1").save(add("bmp1.bmp"))
    g.convert("L").save(add("bmp8.bmp"))
    g.convert("P", palette=Image.ADAPTIVE, colors=200).save(add("bmp8p.bmp"))
    g.save(add("bmp24.bmp"))
    # Uncompressed 32-bit pixels carry alpha in their fourth byte, which PIL
    # ignores: the reference is the RGBA source.
    with_alpha(g).save(add("bmp32.bmp", "alpha", reference("bmp32", with_alpha(g))))
    run(["convert", os.path.join(d, "bmp24.bmp"), "-colors", "16", "-type", "Palette", "-compress", "None",
         "BMP3:" + add("bmp4.bmp")])
    run(["convert", os.path.join(d, "bmp24.bmp"), "-colors", "200", "-type", "Palette", "-compress", "RLE",
         "BMP3:" + add("bmp8rle.bmp")])
    run(["convert", os.path.join(d, "bmp24.bmp"), "-colors", "12", "-type", "Palette", "-compress", "RLE",
         "BMP3:" + add("bmp4rle.bmp")])

    g.save(add("lzw.tif"), compression="tiff_lzw")
    g.convert("1").save(add("g4.tif"), compression="group4")
    g.convert("P", palette=Image.ADAPTIVE, colors=40).save(add("palette.tif"))
    g.convert("CMYK").save(add("cmyk.tif", "cmyk"), compression="tiff_lzw")
    g.save(add("pages.tif"), save_all=True, append_images=[g.rotate(180)], compression="tiff_lzw")
    g.save(os.path.join(d, "plain.tif"))
    run(["tiffcp", "-p", "separate", os.path.join(d, "plain.tif"), add("planar.tif")])
    run(["tiffcp", "-t", "-w", "16", "-l", "16", os.path.join(d, "plain.tif"), add("tiled.tif")])
    run(["tiffcp", "-c", "jpeg:95", "-r", "16", os.path.join(d, "plain.tif"), add("ycbcr.tif", "lossy")])

    g.convert("1").save(os.path.join(d, "bilevel.png"))
    run(["convert", os.path.join(d, "bilevel.png"), "CALS:" + add("bilevel.cal", "exact", os.path.join(d, "bilevel.png"))])

    g.save(os.path.join(d, "src.ppm"))
    run(["opj_compress", "-n", "3", "-i", os.path.join(d, "src.ppm"), "-o", add("rgb.jp2", "lossy")])
    run(["opj_compress", "-n", "3", "-i", os.path.join(d, "src.ppm"), "-o", add("raw.j2k", "lossy")])

    g.save(os.path.join(d, "jxr_src.tif"))
    # PIL reads no HD Photo: the reference is the lossless encoder's input.
    run(["JxrEncApp", "-i", os.path.join(d, "jxr_src.tif"), "-o", add("rgb.jxr", "exact", os.path.join(d, "jxr_src.tif")),
         "-q", "1"])
    return [f for f in out if os.path.exists(f[1]) and os.path.getsize(f[1]) > 0]


def expected(path, cmyk):
    im = Image.open(path)
    im.seek(0)
    if cmyk:
        return im.convert("CMYK")
    if im.mode == "I;16" or im.mode == "I":
        im = im.point(lambda v: v / 257).convert("L")
    rgba = im.convert("RGBA")
    white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
    return Image.alpha_composite(white, rgba).convert("RGB")


def render(pdf, size, cmyk, d):
    base = os.path.join(d, "render")
    if cmyk:
        out = base + ".tif"
        r = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiff32nc",
                 "-r%d" % (72 * SCALE), "-o", out, pdf])
        if r.returncode != 0:
            return None
        im = Image.open(out).convert("CMYK")
    else:
        r = run(["pdftoppm", "-r", str(72 * SCALE), "-png", "-singlefile", pdf, base])
        if r.returncode != 0:
            return None
        im = Image.open(base + ".png").convert("RGB")
    return im.resize(size, Image.NEAREST)


def compare(a, b):
    diff = ImageChops.difference(a, b)
    hist = diff.histogram()
    bands = len(a.getbands())
    total = 0
    worst = 0
    for band in range(bands):
        h = hist[band * 256:(band + 1) * 256]
        total += sum(v * n for v, n in enumerate(h))
        worst = max(worst, max((v for v, n in enumerate(h) if n), default=0))
    return worst, total / float(a.size[0] * a.size[1] * bands)


def test_palette():
    """The palette of the import tool's "indexed" space."""
    pal = []
    for i in range(256):
        pal += [i, 255 - i, (5 * i) & 0xFF]
    return pal


def raw_samples(space, bpc, w=W, h=H):
    """Samples of a gradient in DeviceGray, DeviceRGB, DeviceCMYK, the tool's
    Indexed space or Lab, and the image PIL makes of them as a page shows
    them (16 bits: high bytes; 1 bit: 0 black or palette entry 0; Lab: no
    image, the caller renders a raw copy)."""
    comps = {"gray": 1, "rgb": 3, "cmyk": 4, "indexed": 1, "lab": 3}[space]
    mode = {"gray": "L", "rgb": "RGB", "cmyk": "CMYK", "indexed": "P", "lab": "RGB"}[space]
    # Smooth ramps (no wrap-around edges), fair to the lossy encoders too;
    # palette indexes run over the whole palette.
    if space == "indexed":
        vals = [[[(x * 5 + y * 9) & 0xFF] for x in range(w)] for y in range(h)]
    else:
        vals = [[[min(255, x * 3 + y * 2 + c * 30) for c in range(comps)] for x in range(w)] for y in range(h)]
    data = bytearray()
    for y in range(h):
        if bpc == 1:
            row = bytearray((w + 7) // 8)
            for x in range(w):
                if (x + y) % 3 == 0 or (x * y) % 7 == 1:
                    row[x // 8] |= 0x80 >> (x % 8)
            data += row
        else:
            for x in range(w):
                for c in range(comps):
                    v = vals[y][x][c]
                    data += bytes([v, (v * 7) & 0xFF]) if bpc == 16 else bytes([v])
    if space == "lab":
        return bytes(data), None
    if bpc == 1:
        im = Image.frombytes("1", (w, h), bytes(data)).convert("L")
        if space == "indexed":
            im = im.point(lambda v: 1 if v else 0).convert("P")
            im.putpalette(test_palette())
            im = im.convert("RGB")
    elif space == "indexed":
        im = Image.frombytes("P", (w, h), bytes(data))
        im.putpalette(test_palette())
        im = im.convert("RGB")
    else:
        step = 2 if bpc == 16 else 1
        im = Image.frombytes(mode, (w, h), bytes(data[0::step]) if bpc == 16 else bytes(data))
    return bytes(data), im


def tiff_around_g4(code, w, h, path):
    """A one-strip TIFF around Group 4 data."""
    import struct
    # BlackIs1 coding keeps the sample bits: 1 is white as in the PDF image.
    entries = [(256, 4, w), (257, 4, h), (258, 3, 1), (259, 3, 4), (262, 3, 1), (273, 4, 8), (277, 3, 1),
               (278, 4, h), (279, 4, len(code)), (293, 4, 0)]
    ifd = 8 + len(code) + (len(code) & 1)
    out = b"II*\0" + struct.pack("<I", ifd) + code + b"\0" * (len(code) & 1)
    out += struct.pack("<H", len(entries))
    for tag, typ, val in entries:
        out += struct.pack("<HHI", tag, typ, 1) + (struct.pack("<HH", val, 0) if typ == 3 else struct.pack("<I", val))
    out += struct.pack("<I", 0)
    with open(path, "wb") as f:
        f.write(out)


def created_images(tool, d):
    """Images made from samples with every hint; each must render as its
    samples, and the stream must decode alike through an independent
    decoder where there is one."""
    cases = []
    for space, bpcs in (("gray", (1, 8, 16)), ("rgb", (8, 16)), ("cmyk", (8, 16)), ("indexed", (1, 8)),
                        ("lab", (8, 16))):
        for bpc in bpcs:
            for hint in ("", "Flate", "Flate,Level,3", "Flate,Level,3,x", "/RAW", "CCITT", "/JBIG2", "JPEG",
                         "JPEG,Quality,90", "JP2", "JPEG2000", "TMPPNG"):
                if hint in ("CCITT", "/JBIG2") and (bpc != 1 or space != "gray"):
                    continue
                if hint == "TMPPNG" and (space != "rgb" or bpc != 8):
                    continue
                cases.append((space, bpc, hint))
    failures = 0
    print("%-6s %3s %-16s %6s %8s  %s" % ("space", "bpc", "hint", "max", "mean", "result"))
    for space, bpc, hint in cases:
        data, exp = raw_samples(space, bpc)
        raw = os.path.join(d, "samples.raw")
        with open(raw, "wb") as f:
            f.write(data)
        if exp is None or (space == "cmyk" and bpc == 16):
            # Lab, and 16-bit CMYK (Ghostscript rounds the 16-bit samples):
            # the page as the renderer shows the samples stored unencoded.
            ref = os.path.join(d, "reference.pdf")
            r = run([tool, "--raw", str(W), str(H), str(bpc), space, "--hint", "/RAW", raw, ref])
            blank = Image.new("CMYK" if space == "cmyk" else "RGB", (W, H))
            exp = render(ref, (W, H), space == "cmyk", d) if r.returncode == 0 else blank
        pdf = os.path.join(d, "created.pdf")
        dump = os.path.join(d, "created.stream")
        args = [tool, "--raw", str(W), str(H), str(bpc), space, "--dump", dump]
        if hint:
            args += ["--hint", hint]
        r = run(args + [raw, pdf])
        ok = r.returncode == 0 and run(["qpdf", "--check", pdf]).returncode == 0
        # JPEG takes 8-bit data and refuses Indexed and Lab, which then go
        # to Flate.
        lossy = (hint.startswith("JPEG") and hint != "JPEG2000" or hint == "") and bpc == 8 and \
            space not in ("indexed", "lab")
        worst, mean = -1, 0.0
        note = ""
        if ok and hint == "TMPPNG":
            # The private PNG filter is read by this library alone (its own
            # decoder is checked by the unit tests).
            note = " private filter, not rendered"
        elif ok:
            cmyk = space == "cmyk"
            got = render(pdf, exp.size, cmyk, d)
            want = exp if cmyk else exp.convert("RGB")
            worst, mean = compare(want, got)
            ok = (worst <= 48 and mean <= 2.0) if lossy else worst == 0
            stream = open(dump, "rb").read()
            # JPEG 2000 needs 8-bit samples; other depths fall back to Flate.
            if hint in ("JP2", "JPEG2000") and stream[4:8] != b"jP  ":
                hint_checked = False
            else:
                hint_checked = True
            if not hint_checked:
                note = " (Flate)"
            elif hint == "CCITT":
                tiff_around_g4(stream, W, H, os.path.join(d, "g4.tif"))
                ok = ok and compare(exp, Image.open(os.path.join(d, "g4.tif")).convert("L"))[0] == 0
                note = " libtiff"
            elif hint == "/JBIG2":
                out = os.path.join(d, "jbig2.pbm")
                globals_file = dump + ".globals"
                inputs = [globals_file, dump] if os.path.exists(globals_file) else [dump]
                j = run(["jbig2dec", "-q", "-e", "-t", "pbm", "-o", out] + inputs)
                ok = ok and j.returncode == 0 and compare(exp, Image.open(out).convert("L"))[0] == 0
                note = " jbig2dec"
            elif hint in ("JP2", "JPEG2000"):
                src = os.path.join(d, "created.jp2")
                shutil.copy(dump, src)
                out = os.path.join(d, "opj.tif")
                o = run(["opj_decompress", "-i", src, "-o", out])
                ok = ok and o.returncode == 0 and compare(exp, Image.open(out).convert(exp.mode))[0] == 0
                note = " opj_decompress"
        print("%-6s %3d %-16s %6d %8.3f  %s" % (space, bpc, hint or "(none)", worst, mean, ("ok" if ok else "FAIL") + note))
        failures += 0 if ok else 1
    return len(cases), failures


def hostile_inputs(tool, fixtures, d):
    """Every fixture cut at many offsets and with bytes flipped, and
    invented headers with sizes 0, 2^31 and a 65536 x 65536 canvas: the
    import must end with success or the library's error, in bounded time
    and memory."""
    import random
    import struct
    import time
    random.seed(3)
    inputs = []
    for name, path, _, _ in fixtures:
        data = open(path, "rb").read()
        for cut in sorted(set([1, 2, 8, 9, 16, 40, 100] + [len(data) * k // 13 for k in range(1, 13)])):
            if cut < len(data):
                inputs.append(("%s cut %d" % (name, cut), data[:cut]))
        for k in range(6):
            b = bytearray(data)
            for _ in range(4):
                i = random.randrange(len(b))
                b[i] ^= 1 << random.randrange(8)
            inputs.append(("%s flipped %d" % (name, k), bytes(b)))
    png_ihdr = lambda w, h: (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" +
                             struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0) + b"\0\0\0\0")
    inputs += [("png 0 x 0", png_ihdr(0, 0)), ("png 2^31", png_ihdr(2 ** 31 - 1, 2 ** 31 - 1)),
               ("png 65536 x 65536", png_ihdr(65536, 65536))]
    gif = lambda w, h: b"GIF89a" + struct.pack("<HH", w, h) + b"\0\0\0" + b",\0\0\0\0\1\0\1\0\0\2\2D\1\0;"
    inputs += [("gif 65535 x 65535", gif(65535, 65535)), ("gif 0 x 0", gif(0, 0))]
    bmp = lambda w, h: (b"BM" + struct.pack("<IIII", 1000, 0, 54, 40) + struct.pack("<iiHHIIiiII", w, h, 1, 24, 0, 0, 0,
                                                                                        0, 0, 0) + b"\x10" * 64)
    inputs += [("bmp 65536 x 65536", bmp(65536, 65536)), ("bmp 2^31", bmp(2 ** 31 - 1, 1)), ("bmp 0", bmp(0, 0)),
               ("bmp rle past row", b"BM" + struct.pack("<IIII", 0, 0, 54 + 8, 40) +
                struct.pack("<iiHHIIiiII", 4, 2, 1, 8, 1, 0, 0, 0, 2, 0) + b"\0\0\0\0\xff\xff\xff\0" +
                b"\xff\x01\x00\x02\x50\x50\x00\x00\x05\x01\x02\x00\x01")]
    jfif = open([p for n, p, _, _ in fixtures if n == "grey.jpg"][0], "rb").read()
    exif_far = b"\xff\xe1\x00\x1a" + b"Exif\0\0" + b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 1) + \
        struct.pack("<HHII", 282, 5, 1, 0xFFFFFF00)
    ps_far = b"\xff\xed\xff\xf0Photoshop 3.0\x008BIM\x03\xed" + b"\0" * 20
    inputs += [("jpeg exif offset past end", jfif[:2] + exif_far + jfif[2:]),
               ("jpeg photoshop past end", jfif[:2] + ps_far + jfif[2:])]
    worst_time, worst_rss, failures = 0.0, 0, 0
    src = os.path.join(d, "hostile.bin")
    pdf = os.path.join(d, "hostile.pdf")
    for name, data in inputs:
        with open(src, "wb") as f:
            f.write(data)
        start = time.time()
        proc = subprocess.Popen([tool, src, pdf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.time() - start
        worst_time = max(worst_time, elapsed)
        worst_rss = max(worst_rss, usage.ru_maxrss)
        code = os.waitstatus_to_exitcode(status)
        if code not in (0, 1) or elapsed > 20:
            print("hostile %-40s exit %d, %.1f s, %d MB" % (name, code, elapsed, usage.ru_maxrss // 1024))
            failures += 1
    print("hostile inputs: %d, slowest %.2f s, peak RSS %d MB" % (len(inputs), worst_time, worst_rss // 1024))
    return len(inputs), failures


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, work = sys.argv[1], sys.argv[2]
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print("missing tools: " + " ".join(missing))
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = 0
    fixtures = make_fixtures(work)
    print("%-20s %-10s %6s %8s  %s" % ("file", "kind", "max", "mean", "result"))
    for name, path, kind, ref in fixtures:
        pdf = path + ".pdf"
        r = run([tool, path, pdf])
        if r.returncode != 0:
            print("%-20s %-10s import failed: %s" % (name, kind, r.stderr.decode(errors="replace").strip()))
            failures += 1
            continue
        q = run(["qpdf", "--check", pdf])
        if q.returncode != 0:
            print("%-20s %-10s qpdf --check failed: %s" % (name, kind, q.stdout.decode(errors="replace")[-300:]))
            failures += 1
            continue
        cmyk = kind.startswith("cmyk")
        exp = expected(ref or path, cmyk)
        got = render(pdf, exp.size, cmyk, work)
        if got is None:
            print("%-20s %-10s render failed" % (name, kind))
            failures += 1
            continue
        worst, mean = compare(exp, got)
        lossy = kind.endswith("lossy")
        ok = (worst <= 48 and mean <= 2.0) if lossy else worst <= (1 if kind == "alpha" else 0)
        print("%-20s %-10s %6d %8.3f  %s" % (name, kind, worst, mean, "ok" if ok else "FAIL"))
        failures += 0 if ok else 1
    passed = len(fixtures) - failures
    n, f = created_images(tool, work)
    passed += n - f
    failures += f
    n, f = hostile_inputs(tool, fixtures, work)
    passed += 1 if f == 0 else 0
    failures += 1 if f else 0
    print("%d passed, %d failed" % (passed, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
