#!/usr/bin/python3
"""Builds latin-only.ttf: basic Latin letters, digits and a few marks.

Run once with python3-fonttools; the output is kept beside this script.
The font replacement tests draw text it lacks (Greek, Cyrillic) and expect
another face to fill in. Every glyph is a filled box.
"""
import os
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

HERE = os.path.dirname(os.path.abspath(__file__))


def box(w=500, h=700):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((50, h)); pen.lineTo((w - 50, h)); pen.lineTo((w - 50, 0))
    pen.closePath()
    return pen.glyph()


codes = [0x20] + list(range(0x30, 0x3A)) + list(range(0x41, 0x5B)) + list(range(0x61, 0x7B)) + [0x2C, 0x2D, 0x2E]
names = ['uni%04X' % c for c in codes]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(['.notdef'] + names)
fb.setupCharacterMap({c: n for c, n in zip(codes, names)})
glyphs = {'.notdef': box()}
for c, n in zip(codes, names):
    glyphs[n] = TTGlyphPen(None).glyph() if c == 0x20 else box()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({g: (600, 50) for g in ['.notdef'] + names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'LatinOnly', 'styleName': 'Regular'})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.save(os.path.join(HERE, 'latin-only.ttf'))
