#!/usr/bin/env python3
"""Writes the SVG sources of the metafile fixtures and exports them.

Each source (shapes, dashes, hatches and patterns, text in several fonts
and angles, bitmaps, clips, transforms) is exported to EMF and WMF by
Inkscape (`inkscape FILE --export-type=emf|wmf`) and by LibreOffice Draw
(`soffice --headless --convert-to emf|wmf`) when they are installed; the
outputs land beside this script as <source>.<maker>.<emf|wmf>, so that CI
needs neither program; an output over 256 KB (LibreOffice writes its fill
patterns as large bitmaps) is not kept. Run it from anywhere.
"""
import base64
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height, pixel, mode=2):
    """A PNG of colour type `mode` (0 grey, 2 RGB, 6 RGBA) at 8 bits."""
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    head = struct.pack(">IIBBBBB", width, height, 8, mode, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def data_uri(data):
    return "data:image/png;base64," + base64.b64encode(data).decode()


SVG = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" ' \
      'width="{w}mm" height="{h}mm" viewBox="0 0 {w} {h}">{body}</svg>\n'

SOURCES = {
    "shapes": (200, 150, """
<rect x="10" y="10" width="80" height="50" fill="#c03030" stroke="#000" stroke-width="2"/>
<ellipse cx="150" cy="40" rx="40" ry="25" fill="#3060c0"/>
<polygon points="20,140 60,80 100,140" fill="#30a040" stroke="#204020" stroke-width="3"/>
<path d="M120 90 C140 60 180 150 190 100" fill="none" stroke="#804000" stroke-width="4"/>
<rect x="120" y="110" width="60" height="30" rx="8" fill="#e0c020"/>"""),
    "dashes": (200, 120, """
<line x1="10" y1="20" x2="190" y2="20" stroke="#000" stroke-width="3" stroke-dasharray="12,6"/>
<line x1="10" y1="50" x2="190" y2="50" stroke="#a00" stroke-width="2" stroke-dasharray="2,4"/>
<polyline points="10,100 60,70 110,100 160,70 190,100" fill="none" stroke="#00a" stroke-width="5"
 stroke-linejoin="round" stroke-linecap="round" stroke-dasharray="20,8,4,8"/>"""),
    "patterns": (200, 120, """
<defs><pattern id="h" width="8" height="8" patternUnits="userSpaceOnUse">
<path d="M0 0 L8 8 M8 0 L0 8" stroke="#060" stroke-width="1"/></pattern></defs>
<rect x="10" y="10" width="85" height="100" fill="url(#h)" stroke="#000"/>
<rect x="105" y="10" width="85" height="100" fill="#ddd"/>
<circle cx="147" cy="60" r="35" fill="url(#h)"/>"""),
    "text": (200, 120, """
<text x="10" y="30" font-family="DejaVu Sans" font-size="14">Plain sans text</text>
<text x="10" y="55" font-family="DejaVu Serif" font-size="12" font-style="italic">Serif italic words</text>
<text x="10" y="80" font-family="DejaVu Sans Mono" font-size="10" font-weight="bold">Mono bold 0123</text>
<text x="150" y="110" font-family="DejaVu Sans" font-size="12" transform="rotate(-30 150 110)">Turned</text>
<text x="120" y="30" font-family="DejaVu Sans" font-size="9" fill="#a00">Red small</text>"""),
    "bitmaps": (200, 120, """
<image x="10" y="10" width="80" height="60" xlink:href="{rgb}"/>
<image x="110" y="10" width="80" height="60" xlink:href="{grey}"/>
<image x="60" y="60" width="80" height="55" xlink:href="{rgba}"/>"""),
    "clips": (200, 120, """
<defs><clipPath id="c"><circle cx="60" cy="60" r="45"/></clipPath>
<clipPath id="d"><rect x="120" y="20" width="60" height="40"/></clipPath></defs>
<g clip-path="url(#c)"><rect x="0" y="0" width="120" height="120" fill="#3a6"/>
<rect x="40" y="40" width="80" height="80" fill="#a36"/></g>
<g clip-path="url(#d)"><ellipse cx="150" cy="60" rx="50" ry="35" fill="#36a"/></g>"""),
    "transforms": (200, 120, """
<g transform="translate(50 60) rotate(25)"><rect x="-30" y="-15" width="60" height="30" fill="#c60"/></g>
<g transform="matrix(1 0.3 -0.4 1 130 40)"><rect x="0" y="0" width="50" height="40" fill="#06c"
 stroke="#000" stroke-width="2"/></g>
<g transform="scale(1.5 0.5)"><circle cx="90" cy="200" r="15" fill="#690"/></g>"""),
}


def main():
    rgb = data_uri(png(16, 12, lambda x, y: bytes([x * 16, y * 20, 128])))
    grey = data_uri(png(16, 12, lambda x, y: bytes([(x + y) * 9]), mode=0))
    rgba = data_uri(png(16, 12, lambda x, y: bytes([200, 40, x * 15, 255 if (x + y) % 4 else 60]), mode=6))
    inkscape, soffice = shutil.which("inkscape"), shutil.which("soffice")
    if not inkscape and not soffice:
        raise SystemExit("neither inkscape nor soffice is installed")
    work = tempfile.mkdtemp(prefix="metafile-sources-")
    try:
        for name, (w, h, body) in SOURCES.items():
            svg = os.path.join(work, name + ".svg")
            with open(svg, "w") as f:
                f.write(SVG.format(w=w, h=h, body=body.replace("{rgb}", rgb).replace("{grey}", grey)
                                   .replace("{rgba}", rgba)))
            for kind in ("emf", "wmf"):
                if inkscape:
                    out = os.path.join(HERE, f"{name}.inkscape.{kind}")
                    subprocess.run([inkscape, svg, f"--export-type={kind}", f"--export-filename={out}"],
                                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if soffice:
                    subprocess.run([soffice, "--headless", "--convert-to", kind, "--outdir", work, svg],
                                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    made = os.path.join(work, f"{name}.{kind}")
                    if os.path.exists(made) and os.path.getsize(made) <= 256 * 1024:
                        shutil.move(made, os.path.join(HERE, f"{name}.libreoffice.{kind}"))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
