#!/usr/bin/python3
"""Flattening keeps the look: flattens every PDF given (default: the shared
corpus's graphics folder) with dravik's default flattening, saves the result
(flatten_save), renders original and flattened pages with pdftoppm and scores
them with the visual score of the shared fidelity tools. Prints one line per
page and a summary; pages below 0.99 are listed at the end.

Usage: flatten_fidelity.py [--flatten-save PATH] [--dpi N] [--simple] [PDF or folder ...]
"""

import argparse
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def shared_folder():
    """The shared folder beside the checkout (or beside a worktree's parent)."""
    for up in ("..", os.path.join("..", "..")):
        path = os.path.normpath(os.path.join(ROOT, up, "shared"))
        if os.path.isdir(path):
            return path
    return os.path.join(ROOT, "..", "shared")


SHARED = shared_folder()
FIDELITY = os.path.join(SHARED, "tools", "fidelity", "svgcompare")


def load_scorer():
    loader = importlib.machinery.SourceFileLoader("svgcompare", FIDELITY)
    spec = importlib.util.spec_from_loader("svgcompare", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def pdfs(inputs):
    out = []
    for item in inputs:
        if os.path.isdir(item):
            for base, _, names in os.walk(item):
                out += [os.path.join(base, n) for n in sorted(names) if n.lower().endswith(".pdf")]
        else:
            out.append(item)
    return sorted(out)


def page_count(pdf):
    try:
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, timeout=60).stdout
    except subprocess.TimeoutExpired:
        return 0
    for line in info.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def render(pdf, page, dpi, out_stem):
    subprocess.run(["pdftoppm", "-r", str(dpi), "-f", str(page), "-l", str(page), "-png", "-singlefile", pdf,
                    out_stem], capture_output=True, timeout=300)
    return out_stem + ".png"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--flatten-save", default=os.path.join(ROOT, "build-release", "bench", "flatten_save"))
    parser.add_argument("--dpi", type=int, default=72)
    parser.add_argument("--pages", type=int, default=10, help="pages scored per file (first N)")
    parser.add_argument("--simple", action="store_true")
    parser.add_argument("inputs", nargs="*", default=[os.path.join(SHARED, "corpus", "graphics")])
    args = parser.parse_args()
    sc = load_scorer()
    work = tempfile.mkdtemp(prefix="flatten-fidelity-")
    scores, low, flattened, total = [], [], 0, 0
    try:
        for pdf in pdfs(args.inputs):
            out = os.path.join(work, "flat.pdf")
            cmd = [args.flatten_save] + (["--simple"] if args.simple else []) + [pdf, out]
            res = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
            lines = res.stdout.strip().splitlines()
            last = lines[-1] if lines else "failed: no output"
            if not last.startswith("ok"):
                print("%s: %s" % (os.path.basename(pdf), last))
                low.append((pdf, 0, 0.0, last))
                continue
            flattened += int(last.split()[1])
            for line in lines[:-1]:
                print("%s: %s" % (os.path.basename(pdf), line))
            for page in range(1, min(page_count(pdf), args.pages) + 1):
                total += 1
                a = render(pdf, page, args.dpi, os.path.join(work, "a"))
                b = render(out, page, args.dpi, os.path.join(work, "b"))
                try:
                    A = sc.load_rgb(a)
                    B = sc.load_rgb(b, (A.shape[1], A.shape[0]))
                    v = sc.compare_images(A, B, 24)[0]
                except Exception as e:  # a page one of them could not render
                    low.append((pdf, page, 0.0, str(e)[:60]))
                    continue
                scores.append(v)
                print("%-50s %3d %.4f" % (os.path.basename(pdf)[:50], page, v))
                if v < 0.99:
                    low.append((pdf, page, v, ""))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    scores.sort()
    if scores:
        print("pages %d, flattened %d, median %.4f, min %.4f, >= 0.99: %d" %
              (len(scores), flattened, scores[len(scores) // 2], scores[0], sum(1 for s in scores if s >= 0.99)))
    for pdf, page, v, note in low:
        print("below 0.99: %s page %d: %.4f %s" % (os.path.basename(pdf), page, v, note))
    return 0


if __name__ == "__main__":
    sys.exit(main())
