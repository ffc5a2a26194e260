#!/usr/bin/python3
"""Builds cid-order-font.ttf for the composite-font tests.

Run once with python3-fonttools; the output is kept beside this script.
The face calls itself GGothicBBBPro-Medium; glyph 1 (U+0041) is a box and
glyph 2 (U+0042) a triangle, so that a test can tell whether a glyph was
found by its glyph index or by its Unicode value.
"""
import os
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

HERE = os.path.dirname(os.path.abspath(__file__))


def box():
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((50, 700)); pen.lineTo((450, 700)); pen.lineTo((450, 0))
    pen.closePath()
    return pen.glyph()


def triangle():
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((250, 700)); pen.lineTo((450, 0))
    pen.closePath()
    return pen.glyph()


fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(['.notdef', 'A', 'B'])
fb.setupCharacterMap({0x41: 'A', 0x42: 'B'})
fb.setupGlyf({'.notdef': box(), 'A': box(), 'B': triangle()})
fb.setupHorizontalMetrics({g: (500, 50) for g in ['.notdef', 'A', 'B']})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'GGothicBBBPro', 'styleName': 'Medium', 'psName': 'GGothicBBBPro-Medium'})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.save(os.path.join(HERE, 'cid-order-font.ttf'))
