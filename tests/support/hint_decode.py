#!/usr/bin/env python3
"""Decodes the page offset, shared object and outline hint tables of a
linearized file's hint stream (uncompressed bytes), for the tests.

Usage: hint_decode.py <data-file> <pages> <S offset> [<O offset>]
Prints one line per decoded list; it shares no code with the library.
"""
import sys


class Bits:
    def __init__(self, data, byte_offset=0):
        self.data, self.pos = data, byte_offset * 8

    def get(self, width):
        value = 0
        for _ in range(width):
            byte = self.data[self.pos // 8]
            value = value << 1 | (byte >> (7 - self.pos % 8)) & 1
            self.pos += 1
        return value

    def align(self):
        self.pos = (self.pos + 7) // 8 * 8


def main():
    data = open(sys.argv[1], "rb").read()
    pages, s_offset = int(sys.argv[2]), int(sys.argv[3])
    b = Bits(data)
    h = [b.get(w) for w in (32, 32, 16, 32, 16, 32, 16, 32, 16, 16, 16, 16, 16)]
    least_objects, _, bits_objects, least_length, bits_length = h[:5]
    bits_refs, bits_ids, bits_num = h[9], h[10], h[11]
    objects = [least_objects + b.get(bits_objects) for _ in range(pages)]
    b.align()
    lengths = [least_length + b.get(bits_length) for _ in range(pages)]
    b.align()
    counts = [b.get(bits_refs) for _ in range(pages)]
    b.align()
    shared = [[b.get(bits_ids) for _ in range(n)] for n in counts]
    print("page objects", *objects)
    print("page lengths", *lengths)
    print("page shared", *[",".join(map(str, ids)) for ids in shared])
    s = Bits(data, s_offset)
    sh = [s.get(w) for w in (32, 32, 32, 32, 16, 32, 16)]
    print("shared header", *sh)
    print("group lengths", *[sh[5] + s.get(sh[6]) for _ in range(sh[3])])
    named = dict(a.split("=", 1) for a in sys.argv[4:] if "=" in a)
    plain = [a for a in sys.argv[4:] if "=" not in a]
    if plain:
        o = Bits(data, int(plain[0]))
        print("outlines", *[o.get(32) for _ in range(4)])
    if "T" in named:
        t = Bits(data, int(named["T"]))
        th = [t.get(w) for w in (32, 32, 32, 16, 32, 16, 32, 16, 32, 32, 32, 32)]
        print("thumbnail header", *th)
        count, bits_run, least_len, bits_len, least_obj, bits_obj = th[2], th[3], th[4], th[5], th[6], th[7]
        runs = [t.get(bits_run) for _ in range(count)]
        t.align()
        objs = [least_obj + t.get(bits_obj) for _ in range(count)]
        t.align()
        lens = [least_len + t.get(bits_len) for _ in range(count)]
        print("thumbnail runs", *runs)
        print("thumbnail objects", *objs)
        print("thumbnail lengths", *lens)
    if "E" in named:
        e = Bits(data, int(named["E"]))
        print("names", *[e.get(32) for _ in range(4)])


main()
