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

TOOLS = ["qpdf", "pdftoppm", "gs", "convert", "tiffcp", "opj_compress", "JxrEncApp"]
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
    print("%d passed, %d failed" % (len(fixtures) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
