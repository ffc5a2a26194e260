#!/usr/bin/env python3
"""Writes the C++ source of the standard 14 fonts' glyph-width tables.

Every font gets a static array of {name offset, width, next} entries in the
order of its AFM file and a chained hash table over it with one bucket per
entry. The bucket of a name is h = h * 17 + byte over its bytes (unsigned
32-bit, from 0) modulo the bucket count; entries are pushed at the head of
their chain in array order, so the tables need no work at run time.

The tables hold no pointers: names are offsets into one block of
NUL-terminated names shared by all fonts, and chain links and bucket heads
are 1 + the entry's index (0 ends a chain). So the tables sit in read-only
data that a position-independent program maps without relocating it at
start-up.

Usage: make_base14_metrics.py --afm-dir DIR --output FILE
"""

import argparse
import os
import sys

from standard_fonts import STANDARD_FONTS, read_afm

# Standard font kinds 0..13 and the metric-compatible AFM file of each.
KINDS = [(std_name, stem) for std_name, stem, _, _ in STANDARD_FONTS]


def read_widths(path):
    """(name, width) pairs of the CharMetrics section, in file order."""
    rows = []
    for entries in read_afm(path)[1]:
        name = entries.get("N")
        width = entries.get("WX", entries.get("W0X"))
        if name and width is not None and name != ".notdef":
            rows.append((name, max(0, min(int(round(float(width))), 65535))))
    if not rows:
        raise SystemExit("no glyph metrics in " + path)
    return rows


def name_hash(name, size):
    h = 0
    for b in name.encode("latin-1"):
        h = (h * 17 + b) & 0xFFFFFFFF
    return h % size


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def emit_font(out, kind, std_name, rows, pool):
    size = len(rows)
    if size >= 65535:
        raise SystemExit("too many glyphs for 16-bit links: " + std_name)
    heads = [0] * size
    nexts = []
    for i, (name, _) in enumerate(rows):
        b = name_hash(name, size)
        nexts.append(heads[b])
        heads[b] = i + 1
    out.append("// %s" % std_name)
    out.append("const StandardWidthEntry kEntries%d[%d] = {" % (kind, size))
    for (name, width), nxt in zip(rows, nexts):
        out.append("    {%d, %d, %d},  // %s" % (pool.offset(name), width, nxt, name))
    out.append("};")
    out.append("const UInt16 kBuckets%d[%d] = {" % (kind, size))
    for row in range(0, size, 16):
        out.append("    " + ", ".join(str(h) for h in heads[row:row + 16]) + ",")
    out.append("};")
    out.append("")


class NamePool:
    """One block of NUL-terminated names; each name is stored once."""

    def __init__(self):
        self.offsets = {}
        self.names = []
        self.size = 0

    def offset(self, name):
        if name not in self.offsets:
            self.offsets[name] = self.size
            self.names.append(name)
            self.size += len(name.encode("latin-1")) + 1
        return self.offsets[name]

    def emit(self, out, ident):
        # One literal per name; the compiler adds the final NUL of the block.
        out.append("const char %s[%d] =" % (ident, self.size + 1))
        for name in self.names:
            out.append("    %s\\0\"" % c_string(name)[:-1])
        out.append("    \"\";")
        out.append("")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--afm-dir", required=True)
    ap.add_argument("--output", required=True)
    args = ap.parse_args()
    out = [
        "// Generated from the AFM metrics of the standard 14 fonts; do not edit.",
        '#include "PDF/Font/Base14Fonts.h"',
        "",
        "namespace zel {",
        "namespace PDF {",
        "namespace Fnt {",
        "",
        "namespace {",
        "",
    ]
    sizes = []
    pool = NamePool()
    fonts = []
    for kind, (std_name, stem) in enumerate(KINDS):
        rows = read_widths(os.path.join(args.afm_dir, stem + ".afm"))
        emit_font(fonts, kind, std_name, rows, pool)
        sizes.append(len(rows))
    pool.emit(out, "kNames")
    out.extend(fonts)
    out.append("}  // namespace")
    out.append("")
    out.append("const StandardWidthTable kStandardWidthTables[%d] = {" % len(KINDS))
    for kind, size in enumerate(sizes):
        out.append("    {kNames, kEntries%d, kBuckets%d, %d}," % (kind, kind, size))
    out.append("};")
    out.append("")
    out.append("const StandardWidthTable* BuiltInStandardWidthTable(Int32 kind) noexcept {")
    out.append("  return kind >= 0 && kind < %d ? &kStandardWidthTables[kind] : nullptr;" % len(KINDS))
    out.append("}")
    out.append("")
    out.append("}  // namespace Fnt")
    out.append("}  // namespace PDF")
    out.append("}  // namespace zel")
    text = "\n".join(out) + "\n"
    tmp = args.output + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(text)
    os.replace(tmp, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
