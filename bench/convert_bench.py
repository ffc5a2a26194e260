#!/usr/bin/env python3
"""Whole-program benchmark: converts PDF files with dravik's defaults, with
dravik --flatten off, pdftocairo -svg and mutool convert -F svg -O text=text
in the same run and prints CPU milliseconds per page,
output kilobytes per page and dravik's ratios to each peer. Then it converts
generated documents of 200 and 2,000 pages with dravik alone and prints the
peak resident memory of both runs.

Usage: convert_bench.py [--dravik PATH] [--other PATH] [--pages N] [--timeout S] [PDF or folder ...]
(--other: a second dravik, run with its defaults on the same files between
the others, to compare two builds in one interleaved run.)
(default input: the shared corpus beside the repository).
"""

import argparse
import multiprocessing
import os
import signal
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "scripts"))

from pdf_writer import PdfWriter, stream  # noqa: E402


def shared_folder():
    """The shared folder beside the checkout (or beside a worktree's parent)."""
    for up in ("..", os.path.join("..", "..")):
        path = os.path.normpath(os.path.join(ROOT, up, "shared"))
        if os.path.isdir(path):
            return path
    return os.path.join(ROOT, "..", "shared")


def run_measured(cmd, timeout):
    """Runs a command; returns (ok, cpu seconds, peak RSS in KiB)."""
    start = time.monotonic()
    # A group of its own, so that a time-out also stops what a wrapper such
    # as /usr/bin/time started.
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    ok = True
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() - start > timeout:
            os.killpg(proc.pid, signal.SIGKILL)
            pid, status, usage = os.wait4(proc.pid, 0)
            ok = False
            break
        time.sleep(0.005)
    ok = ok and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
    return ok, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def peak_memory_run(cmd, timeout):
    """run_measured for a peak-memory figure. A child forked from this
    process starts its peak RSS at this interpreter's size, so the program is
    started by /usr/bin/time, whose report holds the program's own peak."""
    if not os.path.exists("/usr/bin/time"):
        return run_measured(cmd, timeout)
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as report:
        ok, cpu, rss = run_measured(["/usr/bin/time", "-q", "-f", "%M", "-o", report.name] + cmd, timeout)
        try:
            rss = int(report.read().split()[-1])
        except (ValueError, IndexError):
            pass
    return ok, cpu, rss


def page_count(path):
    try:
        out = subprocess.run(["pdfinfo", path], capture_output=True, text=True, timeout=30).stdout
    except (OSError, subprocess.TimeoutExpired):
        return 0
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def folder_bytes(folder):
    total = 0
    for base, _, files in os.walk(folder):
        for name in files:
            total += os.path.getsize(os.path.join(base, name))
    return total


def converters(dravik, other=None):
    # dravik's defaults (fast flattening at 140 dpi, 10,000,000 pixels a
    # strip, invisible text) beside the same run without flattening.
    def dravik_cmd(pdf, out, pages):
        return [dravik, "-o", out, "--pages", "1-%d" % pages, "--nothumbs", "--noxmldoc", "--noprompt", pdf]

    def dravik_off_cmd(pdf, out, pages):
        return [dravik, "-o", out, "--pages", "1-%d" % pages, "--nothumbs", "--noxmldoc", "--noprompt",
                "--flatten", "off", pdf]

    def cairo_cmd(pdf, out, pages):
        # One call per file: pdftocairo writes one SVG for the selected range.
        return ["sh", "-c", 'for p in $(seq 1 %d); do pdftocairo -svg -f $p -l $p "$0" "$1/p$p.svg" || exit 1; done'
                % pages, pdf, out]

    def mutool_cmd(pdf, out, pages):
        return ["mutool", "convert", "-F", "svg", "-O", "text=text", "-o", os.path.join(out, "p%d.svg"), pdf,
                "1-%d" % pages]

    result = [("dravik", dravik_cmd), ("dravik-off", dravik_off_cmd)]
    if other:
        def other_cmd(pdf, out, pages):
            return [other] + dravik_cmd(pdf, out, pages)[1:]
        result.append(("dravik-other", other_cmd))
    if shutil.which("pdftocairo"):
        result.append(("pdftocairo", cairo_cmd))
    if shutil.which("mutool"):
        result.append(("mutool", mutool_cmd))
    return result


def gather(inputs):
    files = []
    for item in inputs:
        if os.path.isdir(item):
            for base, _, names in os.walk(item):
                files += [os.path.join(base, n) for n in sorted(names) if n.lower().endswith(".pdf")]
        else:
            files.append(item)
    return sorted(files)


def make_long_pdf(path, pages):
    """A document of `pages` pages, each with text, a path and a shared image."""
    pdf = PdfWriter()
    add = pdf.add
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    pixels = bytes((x * 16) & 255 for x in range(16 * 16 * 3))
    image = add(stream(b"/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB"
                       b" /BitsPerComponent 8", pixels))
    pages_id = 2 + 2 * pages + 1 + 1
    kids = []
    for n in range(pages):
        content = (b"BT /F1 12 Tf 72 720 Td (Page %d of a long generated document.) Tj ET\n"
                   b"0.2 0.4 0.8 rg 72 600 200 80 re f q 100 0 0 100 300 500 cm /Im1 Do Q" % (n + 1))
        contents = add(stream(b"", content))
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
                        b" /Resources << /Font << /F1 %d 0 R >> /XObject << /Im1 %d 0 R >> >> >>"
                        % (pages_id, contents, font, image)))
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages_id)
    assert add(b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, b" ".join(b"%d 0 R" % k for k in kids))) \
        == pages_id and catalog == pages_id - 1
    data = pdf.to_bytes(catalog)
    with open(path, "wb") as f:
        f.write(data)


def make_long_pdf_apart(path, pages):
    """make_long_pdf in a fresh process. On Linux a child's peak RSS starts
    from its parent's at fork time, so the generated document must not make
    this process grow before the converter is measured."""
    proc = multiprocessing.get_context("spawn").Process(target=make_long_pdf, args=(path, pages))
    proc.start()
    proc.join()
    if proc.exitcode != 0:
        raise RuntimeError("could not write %s" % path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dravik", default=os.path.join(ROOT, "build-release", "tool", "dravik"))
    parser.add_argument("--other", help="a second dravik to compare, with its defaults")
    parser.add_argument("--pages", type=int, default=5, help="pages converted per file (first N)")
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--no-memory", action="store_true", help="skip the long-document memory check")
    parser.add_argument("--per-file", action="store_true",
                        help="also print each file's CPU ms per page for every converter, the files that cost dravik the most CPU in all first")
    parser.add_argument("inputs", nargs="*", default=[os.path.join(shared_folder(), "corpus")])
    args = parser.parse_args()

    convs = converters(args.dravik, args.other)
    totals = {name: [0.0, 0, 0, 0] for name, _ in convs}  # cpu s, bytes, pages, failed files
    per_file = []  # (file, pages, {converter: cpu s})
    work = tempfile.mkdtemp(prefix="convert-bench-")
    try:
        for pdf in gather(args.inputs):
            pages = min(page_count(pdf), args.pages)
            if pages <= 0:
                continue
            per_file.append((pdf, pages, {}))
            for name, make in convs:
                out = os.path.join(work, name)
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                ok, cpu, _ = run_measured(make(pdf, out, pages), args.timeout)
                per_file[-1][2][name] = cpu
                entry = totals[name]
                entry[0] += cpu
                entry[1] += folder_bytes(out)
                entry[2] += pages
                entry[3] += 0 if ok else 1
        if args.per_file:
            names = [name for name, _ in convs]
            print("CPU ms per page, by file (most of dravik's CPU first):")
            print("  ".join("%12s" % n for n in names) + "  file")
            for pdf, pages, cpus in sorted(per_file, key=lambda f: -f[2].get("dravik", 0)):
                print("  ".join("%12.1f" % (1000 * cpus.get(n, 0) / pages) for n in names) + "  %s (%d)" %
                      (os.path.relpath(pdf), pages))
        print("%-12s %8s %12s %12s %8s" % ("converter", "pages", "CPU ms/page", "KB/page", "failed"))
        for name, (cpu, size, pages, failed) in totals.items():
            pages = max(pages, 1)
            print("%-12s %8d %12.1f %12.1f %8d" % (name, pages, 1000 * cpu / pages, size / 1024 / pages, failed))
        ours = totals["dravik"]
        for name, theirs in totals.items():
            if name == "dravik" or theirs[0] == 0:
                continue
            print("dravik/%s: CPU %.2f, size %.2f" % (name, ours[0] / theirs[0], ours[1] / max(theirs[1], 1)))

        if not args.no_memory:
            for count in (200, 2000):
                pdf = os.path.join(work, "long-%d.pdf" % count)
                make_long_pdf_apart(pdf, count)
                out = os.path.join(work, "long-out-%d" % count)
                os.makedirs(out)
                ok, cpu, rss = peak_memory_run([args.dravik, "-o", out, "--nothumbs", "--noxmldoc", "--noprompt",
                                                pdf], 20 * args.timeout)
                print("%d pages: peak RSS %.1f MiB, CPU %.2f s%s" % (count, rss / 1024, cpu, "" if ok else " (failed)"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
