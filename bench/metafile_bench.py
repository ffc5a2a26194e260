#!/usr/bin/env python3
"""Metafile conversion speed: ours against Inkscape in the same run.

Converts every metafile given (default: the seeds of tests/data/fuzz/metafile
and the fixtures of tests/data/metafiles when present) and enlarged copies made
here (many shape and text records, a large 24-bit bitmap) to PDF with
build-release/bench/metafile_to_pdf, which reports CPU ms per file. When
Inkscape is installed, the same files are converted in one `inkscape --shell`
process (open, export, close per file) and once with no file, whose time is
taken off; the CPU time of each is read from the process accounting of the
child. Prints our ms per file, both totals and the ratio (target: at most 0.5).

usage: bench/metafile_bench.py [--tool PATH] [FILE...]
"""
import argparse
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def rec(kind, *fields):
    body = b"".join(struct.pack("<i" if f < 0 else "<I", f) for f in fields)
    return struct.pack("<II", kind, 8 + len(body)) + body


def emf(records, handles=8, frame=(0, 0, 21000, 29700), device=(1000, 1414), mm=(210, 297)):
    body = b"".join(records) + rec(14, 0, 16, 20)
    head = struct.pack("<II4i4iIIIIHHIII4i5I", 1, 108, 0, 0, device[0] - 1, device[1] - 1, *frame,
                       0x464D4520, 0x10000, 108 + len(body), len(records) + 2, handles, 0,
                       0, 0, 0, device[0], device[1], mm[0], mm[1], 0, 0, 0, 0, 0)
    return head + body


def many_shapes(n):
    out = [rec(38, 1, 0, 2, 0, 0x000080), rec(37, 1), rec(39, 2, 0, 0x00C000, 0), rec(37, 2)]
    for i in range(n):
        x, y = (i * 37) % 900, (i * 53) % 1300
        out.append(rec(43, x, y, x + 60, y + 40) if i % 3 else rec(42, x, y, x + 50, y + 50))
        out.append(rec(4, 0, 0, 0, 0, 3, x, y, x + 30, y + 70, x + 90, y + 10))
    return emf(out)


def many_texts(n):
    font = struct.pack("<I5i8B", 3, -24, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + \
        "DejaVu Sans".encode("utf-16-le").ljust(64, b"\0")
    out = [rec(82, *struct.unpack("<%dI" % (len(font) // 4), font)), rec(37, 3)]
    word = "Metafile"
    for i in range(n):
        body = struct.pack("<4iIff", 0, 0, 100, 100, 1, 1.0, 1.0) + struct.pack(
            "<iiIIIiiiiI", 20 + (i % 40) * 24, 20 + (i // 40) * 30, len(word), 76, 0, 0, 0, -1, -1,
            76 + 2 * len(word)) + word.encode("utf-16-le") + struct.pack("<%di" % len(word), *([14] * len(word)))
        out.append(struct.pack("<II", 84, 8 + len(body)) + body)
    return emf(out)


def big_bitmap(w, h):
    stride = (w * 3 + 3) & ~3
    pixels = bytes((x * 7 + y * 3) & 0xFF for y in range(h) for x in range(stride))
    dib = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0) + pixels
    body = struct.pack("<4i6i4I4I", 0, 0, 999, 999, 0, 0, 0, 0, w, h, 80, 40, 120, len(pixels),
                       0, 0xCC0020, 1000, 1414) + dib
    return emf([struct.pack("<II", 81, 8 + len(body)) + body])


def cpu_of(cmd, **kw):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return 1000 * ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default=os.path.join(ROOT, "build-release", "bench", "metafile_to_pdf"))
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="metafile-bench-")
    files = list(args.files)
    if not files:
        for folder in ("tests/data/metafiles", "tests/data/fuzz/metafile"):
            d = os.path.join(ROOT, folder)
            if os.path.isdir(d):
                files += [os.path.join(d, n) for n in sorted(os.listdir(d))
                          if n.lower().endswith((".emf", ".wmf"))]
    for name, data in (("shapes-4000.emf", many_shapes(4000)), ("text-2000.emf", many_texts(2000)),
                       ("bitmap-2000x1500.emf", big_bitmap(2000, 1500))):
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        files.append(path)

    ours = {}
    out_dir = os.path.join(work, "ours")
    os.makedirs(out_dir)
    for path in files:
        run = subprocess.run([args.tool, out_dir, path], capture_output=True, text=True)
        for line in run.stdout.splitlines():
            name, ms = line.rsplit("\t", 1)
            ours[name] = float(ms)

    # Inkscape: every file in one shell process, less a shell that opens none.
    theirs_total = None
    inkscape = shutil.which("inkscape")
    if inkscape:
        idle = cpu_of([inkscape, "--shell"], input=b"quit\n")
        script = ""
        for path in files:
            out = os.path.join(work, os.path.basename(path) + ".inkscape.pdf")
            script += f"file-open:{path}; export-filename:{out}; export-do; file-close\n"
        theirs_total = max(0.0, cpu_of([inkscape, "--shell"], input=(script + "quit\n").encode()) - idle)

    print("%-28s %10s" % ("file", "ours ms"))
    for path in files:
        name = os.path.basename(path)
        o = ours.get(name)
        print("%-28s %10s" % (name, "%.2f" % o if o is not None else "failed"))
    total = sum(ours.values())
    print("ours: %.2f ms for %d files (%.2f ms per file)" % (total, len(files), total / max(1, len(files))))
    if theirs_total is not None:
        print("inkscape: %.2f ms for %d files (%.2f ms per file); ratio ours / inkscape %.3f"
              % (theirs_total, len(files), theirs_total / max(1, len(files)),
                 total / theirs_total if theirs_total else float("nan")))
    if not inkscape:
        print("inkscape is not installed: no peer times, no ratio", file=sys.stderr)
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
