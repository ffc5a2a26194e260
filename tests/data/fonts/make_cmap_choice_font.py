#!/usr/bin/python3
"""Builds win-and-mac.ttf, the TrueType font of the character-map choice tests.

Glyphs 1 to 4 are A, Euro, bullet and B. The Windows Unicode map gives U+0041
to A, U+20AC to Euro and U+2022 to bullet; the Macintosh Roman map gives code
0x41 to B and 0xA5 to bullet, so the map a lookup went through shows in the
glyph it finds. No glyph names. Run once with python3-fonttools.
"""
import os
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4, cmap_format_6

HERE = os.path.dirname(os.path.abspath(__file__))
GLYPHS = ['.notdef', 'A', 'Euro', 'bullet', 'B']


def box(w):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((50, 700)); pen.lineTo((w - 50, 700)); pen.lineTo((w - 50, 0))
    pen.closePath()
    return pen.glyph()


def sub(cls, fmt, platform, encoding, mapping):
    t = cls(fmt)
    t.platformID, t.platEncID, t.language = platform, encoding, 0
    t.cmap = mapping
    return t


fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(GLYPHS)
fb.setupCharacterMap({})
fb.setupGlyf({g: box(300 + 100 * i) for i, g in enumerate(GLYPHS)})
fb.setupHorizontalMetrics({g: (300 + 100 * i, 50) for i, g in enumerate(GLYPHS)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'WinAndMac', 'styleName': 'Regular'})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost(keepGlyphNames=False)
fb.font['cmap'].tables = [
    sub(cmap_format_6, 6, 1, 0, {0x41: 'B', 0xA5: 'bullet'}),
    sub(cmap_format_4, 4, 3, 1, {0x41: 'A', 0x20AC: 'Euro', 0x2022: 'bullet'}),
]
fb.save(os.path.join(HERE, 'win-and-mac.ttf'))
