#!/usr/bin/python3
"""Builds the small fonts that the face-name and foundry tests read.

Run once with python3-fonttools; the outputs are kept beside this script.
"""
import os
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib.tables._n_a_m_e import NameRecord

HERE = os.path.dirname(os.path.abspath(__file__))


def box_glyph():
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((50, 700)); pen.lineTo((450, 700)); pen.lineTo((450, 0))
    pen.closePath()
    return pen.glyph()


def base(family, style, cff=False, vendor='NONE', weight=400, copyright=None):
    fb = FontBuilder(1000, isTTF=not cff)
    order = ['.notdef', 'A']
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: 'A'})
    if cff:
        pen = T2CharStringPen(500, None)
        pen.moveTo((50, 0)); pen.lineTo((50, 700)); pen.lineTo((450, 700)); pen.lineTo((450, 0))
        pen.closePath()
        cs = pen.getCharString()
        fb.setupCFF(family.replace(' ', ''), {'FullName': family}, {'.notdef': cs, 'A': cs}, {})
    else:
        fb.setupGlyf({'.notdef': box_glyph(), 'A': box_glyph()})
    fb.setupHorizontalMetrics({g: (500, 50) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    names = {'familyName': family, 'styleName': style}
    if copyright:
        names['copyright'] = copyright
    fb.setupNameTable(names, mac=True)
    fb.setupOS2(achVendID=vendor, usWeightClass=weight)
    fb.setupPost()
    return fb


def set_ps_names(font, mac, win):
    name = font['name']
    name.names = [n for n in name.names if n.nameID != 6]
    if mac is not None:
        name.setName(mac, 6, 1, 0, 0)
    if win is not None:
        name.setName(win, 6, 3, 1, 0x409)


def save(fb, file_name):
    fb.save(os.path.join(HERE, file_name))


fb = base('Foo', 'Bold')
set_ps_names(fb.font, 'Foo-Bold', 'Bar')
save(fb, 'names-mac-and-win.ttf')

fb = base('Foo', 'Regular')
set_ps_names(fb.font, None, 'Wïn-Name')
save(fb, 'names-win-only.ttf')

fb = base('Foo', 'Regular')
set_ps_names(fb.font, None, None)
save(fb, 'names-none.ttf')

# usWeightClass 400 but the style name says Bold.
save(base('Heft', 'Bold', weight=400), 'weight-400-bold.ttf')
save(base('Heft', 'Regular', weight=800), 'weight-800.ttf')
save(base('Heft', 'Regular', weight=900), 'weight-900.ttf')

# A Monotype family with a weight marker, and another maker's.
save(base('Ming W12', 'Regular', vendor='MONO', copyright='Founder 2001'), 'monotype-w12.ttf')
save(base('Ming W12', 'Regular', vendor='XYZ ', copyright='by founder and ZhongYi'),
     'founder-w12.ttf')

save(base('Cffy', 'Regular', cff=True), 'cff-outlines.otf')
