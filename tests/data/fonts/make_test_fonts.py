#!/usr/bin/python3
"""Builds the tiny TrueType fonts the font-support tests read.

Run once with python3-fonttools; the outputs are kept beside this script.
Every glyph is a filled box so that drawing and measuring give known ink.
"""
import os
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4, cmap_format_6, cmap_format_12

HERE = os.path.dirname(os.path.abspath(__file__))


def box(w=500, h=700):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((50, h)); pen.lineTo((w - 50, h)); pen.lineTo((w - 50, 0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def build(name, family, glyph_names, subtables, description=None, post_names=True):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(['.notdef'] + glyph_names)
    fb.setupCharacterMap({})
    glyphs = {'.notdef': box()}
    for g in glyph_names:
        glyphs[g] = empty() if g == 'space' else box()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g: (600, 50) for g in ['.notdef'] + glyph_names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    names = {'familyName': family, 'styleName': 'Regular'}
    if description:
        names['description'] = description
    fb.setupNameTable(names)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    # Without glyph names FreeType cannot make up a Unicode charmap of its own.
    fb.setupPost(keepGlyphNames=post_names)
    fb.font['cmap'].tables = subtables
    fb.save(os.path.join(HERE, name))


def sub(cls, fmt, platform, encoding, mapping):
    t = cls(fmt)
    t.platformID, t.platEncID, t.language = platform, encoding, 0
    t.cmap = mapping
    return t


letters = ['A', 'B', 'space']
# Only a Macintosh Roman charmap: no Unicode or symbol charmap to select.
build('mac-only.ttf', 'MacOnly', letters,
      [sub(cmap_format_6, 6, 1, 0, {0x41: 'A', 0x42: 'B', 0x20: 'space'})], post_names=False)
# A Windows symbol charmap under U+F000 + byte, family Wingdings.
build('symbol-wingdings.ttf', 'Wingdings', letters,
      [sub(cmap_format_4, 4, 3, 0, {0xF041: 'A', 0xF042: 'B', 0xF020: 'space'})])
# A Windows BMP and a Windows UCS-4 charmap, with different contents.
build('bmp-and-ucs4.ttf', 'TwoMaps', letters,
      [sub(cmap_format_4, 4, 3, 1, {0x41: 'A'}),
       sub(cmap_format_12, 12, 3, 10, {0x41: 'A', 0x1F600: 'B'})])
# A Unicode BMP charmap listed before a Windows BMP one.
build('unicode-first.ttf', 'UnicodeFirst', letters,
      [sub(cmap_format_4, 4, 0, 3, {0x41: 'A'}),
       sub(cmap_format_4, 4, 3, 1, {0x41: 'A', 0x42: 'B'})])
# The box font: marked by its description.
build('box-font.ttf', 'BoxFont', letters,
      [sub(cmap_format_4, 4, 3, 1, {0x41: 'A', 0x42: 'B', 0x20: 'space'})],
      description='ZelBoxFontMarker')
