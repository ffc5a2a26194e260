#!/usr/bin/env python3
"""Reads the predefined CMap programs at build time into one binary table.

A predefined CMap program takes a large share of a one-document run to
decompress and lex (the Unicode CMap of a collection is about 300 KB of
text). The table holds each program already read: its code maps as sorted
arrays that the library searches where they lie in the program image,
without decompressing or allocating anything. The reading rules are those
of the library's own CMap reader (sections, pending ranges, first mapping
wins); a library test compares every table entry with the reader's result
on the program text of the resource document.

Layout, little-endian 32-bit words throughout:
  header     "ZCM1", CMap count N
  directory  N x (name offset, record offset), sorted by name bytes
  record     flags (bit 0: single-byte codes only, bit 1: horizontal),
             offset of the used CMap's name (0: none),
             offset and count of the sequence list,
             then per code length 1..4: single-code entry offset and count,
             range-key entry offset and count
  entry      code, value: the one value of the code's sequence, or, for a
             sequence of two or more values, -2 - its index in the list
  sequence   offset of its values and their count
  values     signed 32-bit values
  names      NUL-terminated, padded to 4 bytes
Offsets are byte offsets from the start of the table. Every value the
programs map to is at least -1 (the range end marker), which leaves the
values below it free for the sequence references.

Usage: make_compiled_cmaps.py --cmap-dir DIR --cmap-list FILE --output FILE
"""

import argparse
import os
import struct
import sys

from cmap_sources import find_cmap_programs

WHITE = b"\x00\t\n\x0c\r "
DELIMS = b"()<>[]{}/%"


class Keyword(bytes):
    pass


class Name(bytes):
    pass


class Lexer:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def skip_white(self):
        d, n = self.data, len(self.data)
        while self.pos < n:
            c = d[self.pos]
            if c in WHITE:
                self.pos += 1
            elif c == 0x25:  # '%' comment to the end of the line
                while self.pos < n and d[self.pos] not in b"\r\n":
                    self.pos += 1
            else:
                return

    def regular_run(self):
        d, n, start = self.data, len(self.data), self.pos
        while self.pos < n and d[self.pos] not in WHITE and d[self.pos] not in DELIMS:
            self.pos += 1
        return d[start:self.pos]

    def hex_string(self):
        self.pos += 1
        digits = bytearray()
        d = self.data
        while True:
            if self.pos >= len(d):
                raise ValueError("unterminated hex string")
            c = d[self.pos]
            self.pos += 1
            if c == 0x3E:
                break
            if c in WHITE:
                continue
            digits.append(c)
        if len(digits) % 2:
            digits.append(0x30)
        return bytes.fromhex(digits.decode("ascii"))

    def literal_string(self):
        self.pos += 1
        out = bytearray()
        depth = 1
        d = self.data
        while True:
            if self.pos >= len(d):
                raise ValueError("unterminated literal string")
            c = d[self.pos]
            self.pos += 1
            if c == 0x5C:  # escapes do not occur in the CMap programs' strings
                raise ValueError("escape in a literal string")
            if c == 0x28:
                depth += 1
            elif c == 0x29:
                depth -= 1
                if depth == 0:
                    return bytes(out)
            out.append(c)

    def token(self):
        """The next object or keyword; None at the end of the data."""
        self.skip_white()
        d = self.data
        if self.pos >= len(d):
            return None
        c = d[self.pos]
        if c == 0x3C:
            if d[self.pos + 1:self.pos + 2] == b"<":
                self.pos += 2
                items = []
                while True:
                    t = self.token()
                    if t == Keyword(b">>"):
                        return {"dict": items}
                    if t is None or isinstance(t, Keyword):
                        raise ValueError("bad dictionary")
                    items.append(t)
            return self.hex_string()
        if c == 0x3E:
            if d[self.pos + 1:self.pos + 2] != b">":
                raise ValueError("stray >")
            self.pos += 2
            return Keyword(b">>")
        if c == 0x28:
            return self.literal_string()
        if c == 0x5B:
            self.pos += 1
            items = []
            while True:
                t = self.token()
                if t == Keyword(b"]"):
                    return items
                if t is None or isinstance(t, Keyword):
                    raise ValueError("bad array")
                items.append(t)
        if c == 0x5D:
            self.pos += 1
            return Keyword(b"]")
        if c == 0x2F:
            self.pos += 1
            return Name(self.regular_run())
        if c in b"{}":
            raise ValueError("procedures do not occur in CMap programs")
        run = self.regular_run()
        if run in (b"true", b"false", b"null"):
            return {"const": run}
        try:
            return float(run) if (b"." in run) else int(run)
        except ValueError:
            return Keyword(run)


def code_of(s):
    if not isinstance(s, bytes) or isinstance(s, (Name, Keyword)):
        raise ValueError("code is not a string")
    if not 1 <= len(s) <= 4:
        raise ValueError("invalid code size")
    return len(s), int.from_bytes(s, "big")


def high_code_of(s, n):
    v = 0
    for i in range(n):
        v = (v << 8) | (s[i] if i < len(s) else 0xFF)
    return v


def bf_values(s):
    if not isinstance(s, bytes) or isinstance(s, (Name, Keyword)) or not s:
        raise ValueError("bad bf destination")
    v = [(s[i] << 8) | s[i + 1] for i in range(0, len(s) - 1, 2)]
    if len(s) & 1:
        v.append(s[-1])
    return v


def shift_last(v, delta):
    if not v or v[-1] == -1:
        return v
    r = max(-0x80000000, min(0x7FFFFFFF, v[-1] + delta))
    return v[:-1] + [r]


def cid_of(x):
    if isinstance(x, bool) or not isinstance(x, (int, float)):
        return None
    x = int(x)  # toward zero
    return max(-0x80000000, min(0x7FFFFFFF, x))


class Program:
    def __init__(self):
        self.single = [dict() for _ in range(4)]
        self.ranges = [dict() for _ in range(4)]
        self.pending = [None] * 4  # (start, values, end)
        self.single_byte = True
        self.horizontal = True
        self.used = None

    def add_single(self, n, code, values):
        self.single[n - 1].setdefault(code, values)

    def add_range(self, n, lo, hi, values):
        p = self.pending[n - 1]
        ranges = self.ranges[n - 1]
        if p is not None and lo != hi and not (p[2] < lo) and not (p[0] > lo):
            if lo != p[0]:
                values = shift_last(values, -(lo - p[0]))
                lo = p[0]
            if values != p[1]:
                nxt = p[2] + 1
                if nxt > hi:
                    return
                values = shift_last(values, nxt - p[0])
                lo = nxt
        if lo == hi:
            self.add_single(n, lo, values)
            return
        if lo > hi:
            return
        if p is not None and lo == p[0] and values == p[1] and ranges:
            if p[2] >= hi or p[2] == lo:
                return
            del ranges[p[2]]
        else:
            ranges.setdefault(lo, values)
        ranges.setdefault(hi, [-1])
        self.pending[n - 1] = (lo, values, hi)


def read_section(lexer, end):
    ops = []
    while True:
        t = lexer.token()
        if t is None or isinstance(t, Keyword):
            if t != Keyword(end):
                raise ValueError("%s expected" % end.decode())
            return ops
        ops.append(t)


def parse(data):
    prog = Program()
    lexer = Lexer(data)
    ops = []
    while True:
        t = lexer.token()
        if t is not None and not isinstance(t, Keyword):
            ops.append(t)
            continue
        kw = bytes(t) if t is not None else b""
        if kw in (b"", b"endcmap"):
            return prog
        if kw in (b"beginbfrange", b"beginbfchar", b"begincidchar", b"begincidrange"):
            if not ops:
                raise ValueError("section without an entry count")
            body = read_section(lexer, b"end" + kw[5:])
            group = 3 if kw.endswith(b"range") else 2
            for i in range(0, len(body) - group + 1, group):
                n, lo = code_of(body[i])
                if n >= 2:
                    prog.single_byte = False
                if kw == b"beginbfchar":
                    prog.add_single(n, lo, bf_values(body[i + 1]))
                elif kw == b"begincidchar":
                    cid = cid_of(body[i + 1])
                    if cid is not None:
                        prog.add_single(n, lo, [cid])
                elif kw == b"begincidrange":
                    hi = high_code_of(body[i + 1], n)
                    cid = cid_of(body[i + 2])
                    if cid is not None:
                        prog.add_range(n, lo, hi, [cid])
                else:
                    hi = high_code_of(body[i + 1], n)
                    dst = body[i + 2]
                    if isinstance(dst, list):
                        code = lo
                        for item in dst:
                            if code > hi:
                                break
                            prog.add_single(n, code, bf_values(item))
                            code += 1
                    else:
                        prog.add_range(n, lo, hi, bf_values(dst))
        elif kw == b"usecmap":
            if len(ops) != 1 or not isinstance(ops[0], Name):
                raise ValueError("bad usecmap")
            if prog.used is not None:
                raise ValueError("more than one usecmap")
            prog.used = bytes(ops[0])
        elif kw == b"def":
            if len(ops) == 2 and isinstance(ops[0], Name) and ops[0] == b"WMode":
                if not isinstance(ops[1], bool) and isinstance(ops[1], (int, float)) and ops[1] == 1:
                    prog.horizontal = False
        ops = []


class Table:
    def __init__(self):
        self.words = []

    def here(self):
        return 4 * len(self.words)

    def put(self, *words):
        for w in words:
            self.words.append(w & 0xFFFFFFFF)

    def put_text(self, text):
        off = self.here()
        raw = text + b"\0"
        raw += b"\0" * (-len(raw) % 4)
        for i in range(0, len(raw), 4):
            self.words.append(int.from_bytes(raw[i:i + 4], "little"))
        return off

    def bytes(self):
        return struct.pack("<%dI" % len(self.words), *self.words)


def write_table(programs):
    t = Table()
    names = sorted(programs)
    t.put(int.from_bytes(b"ZCM1", "little"), len(names))
    dir_at = len(t.words)
    t.put(*([0] * (2 * len(names))))
    for i, name in enumerate(names):
        prog = programs[name]
        maps = []
        for n in range(4):
            maps.append(sorted(prog.single[n].items()))
            maps.append(sorted(prog.ranges[n].items()))
        # Values of the sequences longer than one, their list, the entries.
        seq_index = {}
        seq_list = []
        for entries in maps:
            for _, v in entries:
                if min(v) < -1:
                    sys.exit("%s: value below -1" % name.decode())
                if len(v) > 1 and tuple(v) not in seq_index:
                    seq_index[tuple(v)] = len(seq_list)
                    seq_list.append((t.here(), len(v)))
                    t.put(*v)
        seq_at = t.here()
        for off, count in seq_list:
            t.put(off, count)
        entry_at = []
        for entries in maps:
            entry_at.append(t.here())
            for code, v in entries:
                t.put(code, v[0] if len(v) == 1 else -2 - seq_index[tuple(v)])
        used_at = t.put_text(prog.used) if prog.used else 0
        name_at = t.put_text(name)
        record_at = t.here()
        t.put((1 if prog.single_byte else 0) | (2 if prog.horizontal else 0), used_at, seq_at, len(seq_list))
        for k, entries in enumerate(maps):
            t.put(entry_at[k], len(entries))
        t.words[dir_at + 2 * i] = name_at
        t.words[dir_at + 2 * i + 1] = record_at
    return t.bytes()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cmap-dir", required=True)
    ap.add_argument("--cmap-list", required=True)
    ap.add_argument("--output", required=True)
    args = ap.parse_args()

    cmap_names, found = find_cmap_programs(args.cmap_list, args.cmap_dir)
    programs = {}
    for name in cmap_names:
        if name not in found:
            sys.exit("CMap not found under %s: %s" % (args.cmap_dir, name))
        with open(found[name], "rb") as f:
            try:
                programs[name.encode("ascii")] = parse(f.read())
            except ValueError as e:
                sys.exit("%s: %s" % (name, e))
    for name, prog in programs.items():
        if prog.used is not None and prog.used not in programs:
            sys.exit("%s uses %s, which is not in the list" % (name.decode(), prog.used.decode()))
    data = write_table(programs)
    tmp = args.output + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
