#!/usr/bin/python3
"""Builds variable-wght.ttf from latin-only.ttf with the standard library only.

Adds a weight axis (100..900, default 400) with two named instances, Light
(300) and Bold (700), and glyph variations that move the right side of every
box glyph 100 units outwards at weight 900 (60 units at Bold, none at or
below 400). The tests read the box's right edge to see which setting a face
has: 450 by default, 510 for Bold, 550 at 900.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def read_tables(data):
    count = struct.unpack('>H', data[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, off, length = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
        tables[tag] = data[off:off + length]
    return tables


def checksum(b):
    b = b + b'\0' * (-len(b) % 4)
    return sum(struct.unpack('>%dI' % (len(b) // 4), b)) & 0xFFFFFFFF


def write_font(tables):
    tags = sorted(tables)
    n = len(tags)
    es = 1
    while (1 << (es + 1)) <= n:
        es += 1
    search = 16 << es
    head = struct.pack('>IHHHH', 0x00010000, n, search, es, n * 16 - search)
    offset = 12 + 16 * n
    directory, body = b'', b''
    tables = dict(tables)
    tables[b'head'] = tables[b'head'][:8] + b'\0\0\0\0' + tables[b'head'][12:]
    for tag in tags:
        t = tables[tag]
        directory += struct.pack('>4sIII', tag, checksum(t), offset + len(body), len(t))
        body += t + b'\0' * (-len(t) % 4)
    font = bytearray(head + directory + body)
    adjust = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
    head_at = 12 + 16 * n + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[:tags.index(b'head')])
    font[head_at + 8:head_at + 12] = struct.pack('>I', adjust)
    return bytes(font)


def add_names(name, extra):
    fmt, count, string_offset = struct.unpack('>HHH', name[:6])
    records = [struct.unpack('>HHHHHH', name[6 + 12 * i:18 + 12 * i]) for i in range(count)]
    strings = name[string_offset:]
    items = [(r[0], r[1], r[2], r[3], strings[r[5]:r[5] + r[4]]) for r in records]
    for name_id, text in extra:
        items.append((3, 1, 0x409, name_id, text.encode('utf-16-be')))
    items.sort(key=lambda r: r[:4])
    out_records, out_strings = b'', b''
    for p, e, l, i, s in items:
        out_records += struct.pack('>HHHHHH', p, e, l, i, len(s), len(out_strings))
        out_strings += s
    return struct.pack('>HHH', 0, len(items), 6 + 12 * len(items)) + out_records + out_strings


def glyph_point_counts(tables):
    num_glyphs = struct.unpack('>H', tables[b'maxp'][4:6])[0]
    long_loca = struct.unpack('>h', tables[b'head'][50:52])[0] == 1
    loca = tables[b'loca']
    if long_loca:
        offs = struct.unpack('>%dI' % (num_glyphs + 1), loca)
    else:
        offs = [o * 2 for o in struct.unpack('>%dH' % (num_glyphs + 1), loca)]
    counts = []
    for g in range(num_glyphs):
        gl = tables[b'glyf'][offs[g]:offs[g + 1]]
        if not gl:
            counts.append(0)
            continue
        contours = struct.unpack('>h', gl[:2])[0]
        ends = struct.unpack('>%dH' % contours, gl[10:10 + 2 * contours])
        counts.append(ends[-1] + 1)
    return counts


def glyph_variation(points):
    if points == 0:
        return b''
    total = points + 4  # the four phantom points follow the outline
    # The right side (points 2 and 3 of the box) moves right by 100 at peak.
    xs = [0, 0, 100, 100] + [0] * (total - 4)
    x_run = bytes([total - 1]) + bytes(xs)
    y_run = bytes([0x80 | (total - 1)])
    data = x_run + y_run
    header = struct.pack('>HHHHH', 0x8000 | 1, 10, len(data), 0x8000, 0x4000)
    out = header + b'\x00' + data  # 0x00: the shared point numbers are all points
    return out + b'\0' * (len(out) % 2)


def main():
    src = open(os.path.join(HERE, 'latin-only.ttf'), 'rb').read()
    tables = read_tables(src)
    counts = glyph_point_counts(tables)
    fixed = lambda v: int(v * 65536)
    fvar = struct.pack('>HHHHHHHH', 1, 0, 16, 2, 1, 20, 2, 8)
    fvar += struct.pack('>4siiiHH', b'wght', fixed(100), fixed(400), fixed(900), 0, 256)
    fvar += struct.pack('>HHi', 257, 0, fixed(300))
    fvar += struct.pack('>HHi', 258, 0, fixed(700))
    data = [glyph_variation(c) for c in counts]
    offsets, at = [], 0
    for d in data:
        offsets.append(at // 2)
        at += len(d)
    offsets.append(at // 2)
    array_offset = 20 + 2 * len(offsets)
    gvar = struct.pack('>HHHHIHHI', 1, 0, 1, 0, array_offset, len(counts), 0, array_offset)
    gvar += struct.pack('>%dH' % len(offsets), *offsets) + b''.join(data)
    tables[b'fvar'] = fvar
    tables[b'gvar'] = gvar
    tables[b'name'] = add_names(tables[b'name'], [(256, 'Weight'), (257, 'Light'), (258, 'Bold')])
    open(os.path.join(HERE, 'variable-wght.ttf'), 'wb').write(write_font(tables))


main()
