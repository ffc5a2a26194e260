#!/usr/bin/python3
"""Thumbnail fidelity: dravik with its default thumbnails over a corpus,
each thumbnail scored against `pdftoppm -jpeg -cropbox -scale-to-x W
-scale-to-y H` of the same page, beside `mutool draw -w W -h H` against the
same reference, with the visual score of the fidelity tools (one-pixel
blur, 3x3 colour-range match).

    bench/thumb_fidelity.py DRAVIK [CORPUS] [--pages N]

Pages 1..N of each file (default 1). Prints the medians and the share of
pages scoring at least 0.99, and writes a per-page TSV beside the output.
"""
import argparse
import glob
import importlib.machinery
import importlib.util
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "..", "shared", "tools", "fidelity")
if not os.path.isdir(TOOLS):
    TOOLS = "/work/shared/tools/fidelity"
_loader = importlib.machinery.SourceFileLoader("svgcompare", os.path.join(TOOLS, "svgcompare"))
_spec = importlib.util.spec_from_loader("svgcompare", _loader)
sc = importlib.util.module_from_spec(_spec)
_loader.exec_module(sc)
from PIL import Image  # noqa: E402


def run(cmd, timeout=120):
    try:
        return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                              timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        return -1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dravik")
    ap.add_argument("corpus", nargs="?", default="/work/shared/corpus")
    ap.add_argument("--pages", type=int, default=1)
    ap.add_argument("--threshold", type=float, default=24)
    ap.add_argument("--tsv", default="thumb_fidelity.tsv")
    a = ap.parse_args()
    files = sorted(glob.glob(os.path.join(a.corpus, "**", "*.pdf"), recursive=True))
    ours, peer, rows = [], [], []
    missing = 0
    with tempfile.TemporaryDirectory() as work:
        for n, pdf in enumerate(files):
            out = os.path.join(work, "d%d" % n)
            os.makedirs(out)
            run([a.dravik, "--noprompt", "--flatten", "off", "--noxmldoc", "-a", "1-%d" % a.pages, "-o", out, pdf],
                300)
            thumbs = sorted(glob.glob(os.path.join(out, "*_thumb.jpg")))
            if not thumbs:
                missing += 1
                continue
            stem = os.path.splitext(os.path.basename(pdf))[0]
            for t in thumbs:
                # <stem>_thumb.jpg for one page, <stem>_<n>_thumb.jpg for several
                # (a stem may end in digits itself).
                suffix = os.path.basename(t)[len(stem):-len("_thumb.jpg")]
                m = re.fullmatch(r"_(\d+)", suffix)
                page = int(m.group(1)) if m else 1
                with Image.open(t) as im:
                    W, H = im.size
                ref = os.path.join(work, "ref")
                if run(["pdftoppm", "-jpeg", "-cropbox", "-scale-to-x", str(W), "-scale-to-y", str(H), "-f",
                        str(page), "-l", str(page), "-singlefile", pdf, ref]) != 0:
                    continue
                R = sc.load_rgb(ref + ".jpg")
                if R.shape[0] != H or R.shape[1] != W:
                    R = sc.load_rgb(ref + ".jpg", (W, H))
                v, _, _, _ = sc.compare_images(R, sc.load_rgb(t, (W, H)), a.threshold)
                mu = os.path.join(work, "mu.png")
                pv = ""
                if run(["mutool", "draw", "-q", "-w", str(W), "-h", str(H), "-o", mu, pdf, str(page)]) == 0:
                    pv, _, _, _ = sc.compare_images(R, sc.load_rgb(mu, (W, H)), a.threshold)
                    peer.append(pv)
                ours.append(v)
                rows.append((pdf, page, W, H, "%.4f" % v, "" if pv == "" else "%.4f" % pv))
                for f in (ref + ".jpg", mu, t):
                    if os.path.exists(f):
                        os.unlink(f)
    with open(a.tsv, "w") as f:
        f.write("file\tpage\twidth\theight\tdravik\tmutool\n")
        for r in rows:
            f.write("\t".join(str(x) for x in r) + "\n")
    good = lambda xs: 100.0 * sum(1 for x in xs if x >= 0.99) / max(len(xs), 1)
    print("files %d, thumbnails %d, files without a thumbnail %d" % (len(files), len(ours), missing))
    print("dravik   median %.4f  >=0.99 %.0f%%" % (sc.median(ours), good(ours)))
    print("mutool   median %.4f  >=0.99 %.0f%%" % (sc.median(peer), good(peer)))


if __name__ == "__main__":
    sys.exit(main())
