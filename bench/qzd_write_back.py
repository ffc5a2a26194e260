#!/usr/bin/python3
"""Writes every page of the corpus back through the text engine's element
injector (zel_qzd_write_back) and checks the result: qpdf --check on the
saved file, and the first pages rendered by pdftoppm before and after,
compared pixel by pixel (vis: share of matching pixels after a 3x3 blur,
a pixel matching when every channel lies within 24 of the other image's
3x3 neighbourhood range, both ways). With --remove, the first text object
of each page is removed and the differences must lie in its box; with
--recolour, the first filled path of each page is turned red as well and
the differences must lie in the boxes of both.

usage: bench/qzd_write_back.py BUILD_DIR [CORPUS_DIR] [--remove] [--recolour] [--pages N]
"""
import os
import statistics
import subprocess
import sys
import tempfile

from corpus_manifest import readable_files

import numpy as np
from PIL import Image

DPI = 50




def render(pdf, page, pw, out):
    cmd = ["pdftoppm", "-q", "-r", str(DPI), "-f", str(page), "-l", str(page), "-png", "-singlefile"]
    if pw:
        cmd += ["-upw", pw]
    subprocess.run(cmd + [pdf, out], timeout=120)
    path = out + ".png"
    if not os.path.exists(path):
        return None
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.int16)


def page_frame(pdf, page, pw):
    """The page's rotation and media box (x0, y0, x1, y1), read by pdfinfo: pdftoppm renders the
    media box unless told to crop, so rendered pixels are counted from the media box's corner."""
    cmd = ["pdfinfo", "-box", "-f", str(page), "-l", str(page)] + (["-upw", pw] if pw else []) + [pdf]
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120).stdout.decode(errors="replace")
    rot, media = 0, None
    for line in out.splitlines():
        w = line.split()
        if len(w) >= 4 and w[0] == "Page" and w[2] == "rot:":
            rot = int(float(w[3])) % 360
        if len(w) >= 6 and w[0] == "Page" and w[2] == "MediaBox:":
            media = tuple(float(v) for v in w[3:7])
    return rot, media


def box_to_pixels(box, rot, frame, s):
    """A page-space box as pixel bounds (px0, py0, px1, py1) of the rendered page, rows counted from the top."""
    x0, y0, x1, y1 = box
    cx0, cy0, cx1, cy1 = frame
    if rot == 90:
        return (y0 - cy0) * s, (x0 - cx0) * s, (y1 - cy0) * s, (x1 - cx0) * s
    if rot == 180:
        return (cx1 - x1) * s, (y0 - cy0) * s, (cx1 - x0) * s, (y1 - cy0) * s
    if rot == 270:
        return (cy1 - y1) * s, (cx1 - x1) * s, (cy1 - y0) * s, (cx1 - x0) * s
    return (x0 - cx0) * s, (cy1 - y1) * s, (x1 - cx0) * s, (cy1 - y0) * s


def blur(a):
    p = np.pad(a, ((1, 1), (1, 1), (0, 0)), mode="edge").astype(np.int32)
    s = sum(p[y:y + a.shape[0], x:x + a.shape[1]] for y in range(3) for x in range(3))
    return (s // 9).astype(np.int16)


def neighbourhood(a):
    p = np.pad(a, ((1, 1), (1, 1), (0, 0)), mode="edge")
    views = [p[y:y + a.shape[0], x:x + a.shape[1]] for y in range(3) for x in range(3)]
    return np.min(views, axis=0), np.max(views, axis=0)


def mismatch(a, b, t=24):
    a, b = blur(a), blur(b)
    lo, hi = neighbourhood(b)
    bad = np.any((a < lo - t) | (a > hi + t), axis=2)
    lo, hi = neighbourhood(a)
    bad |= np.any((b < lo - t) | (b > hi + t), axis=2)
    return bad


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    recolour = "--recolour" in sys.argv
    remove = "--remove" in sys.argv or recolour
    max_pages = 3
    if "--pages" in sys.argv:
        max_pages = int(sys.argv[sys.argv.index("--pages") + 1])
        args = [a for a in args if a != str(max_pages)]
    build = args[0]
    corpus = args[1] if len(args) > 1 else os.path.join(os.path.dirname(__file__), "../../shared/corpus")
    tool = os.path.join(build, "bench", "zel_qzd_write_back")
    files = qpdf_ok = qpdf_bad = 0
    vis = []
    inside = outside = 0
    bad_files = []
    for cols, pw in readable_files(corpus):
        name = cols[0]
        src = os.path.join(corpus, name)
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "out.pdf")
            cmd = [tool, src, out] + ([pw] if pw else []) + (["--remove-first-text"] if remove else []) + \
                (["--recolour-first-path"] if recolour else [])
            try:
                p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600)
            except subprocess.TimeoutExpired:
                bad_files.append((name, "timeout"))
                continue
            text = p.stdout.decode(errors="replace")
            if p.returncode != 0 or not os.path.exists(out):
                continue  # does not open
            files += 1
            q = subprocess.run(["qpdf", "--check"] + (["--password=" + pw] if pw else []) + [out],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
            # Exit 0: clean; 3: warnings only; 2: errors. Worse means errors the original lacks.
            q0 = subprocess.run(["qpdf", "--check"] + (["--password=" + pw] if pw else []) + [src],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
            if q.returncode != 2 or q0.returncode == 2:
                qpdf_ok += 1
            else:
                qpdf_bad += 1
                bad_files.append((name, "qpdf %d (original %d)" % (q.returncode, q0.returncode)))
            removed = {}
            for l in text.splitlines():
                w = l.split()
                if w and w[0] in ("removed", "recoloured"):
                    removed.setdefault(int(w[1]), []).append(tuple(float(v) for v in w[2:6]))
            npages = int(cols[3]) if cols[3].isdigit() else 1
            for n in range(1, min(npages, max_pages) + 1):
                a = render(src, n, pw, os.path.join(tmp, "a%d" % n))
                b = render(out, n, pw, os.path.join(tmp, "b%d" % n))
                if a is None or b is None or a.shape != b.shape:
                    continue
                bad = mismatch(a, b)
                vis.append(1 - bad.mean())
                if not remove and vis[-1] < 0.999:
                    bad_files.append(("%s p%d" % (name, n), "vis %.4f" % vis[-1]))
                if remove and n in removed and bad.any():
                    h = a.shape[0]
                    s = DPI / 72.0
                    rot, frame = page_frame(src, n, pw)
                    if frame is None:
                        frame = (0.0, 0.0, a.shape[1] / s, h / s) if rot in (0, 180) else (0.0, 0.0, h / s, a.shape[1] / s)
                    # Page-space boxes to pixels through the page's rotation and media box, grown by 3 px.
                    ys, xs = np.nonzero(bad)
                    ok = np.zeros(xs.shape, dtype=bool)
                    pixel_boxes = [box_to_pixels(b, rot, frame, s) for b in removed[n]]
                    for (px0, py0, px1, py1) in pixel_boxes:
                        ok |= ((xs >= px0 - 3) & (xs <= px1 + 3) & (ys >= py0 - 3) & (ys <= py1 + 3))
                    px0 = min(b[0] for b in pixel_boxes); py0 = min(b[1] for b in pixel_boxes)
                    px1 = max(b[2] for b in pixel_boxes); py1 = max(b[3] for b in pixel_boxes)
                    inside += int(ok.all())
                    outside += int(not ok.all())
                    if not ok.all():
                        far = float(np.max(np.maximum(np.maximum(px0 - 3 - xs, xs - px1 - 3),
                                                      np.maximum(py0 - 3 - ys, ys - py1 - 3))))
                        bad_files.append(("%s p%d" % (name, n), "changes outside the changed boxes (%d px, up to %.0f px from their union)"
                                          % (int((~ok).sum()), far)))
    print("files written %d  qpdf --check no worse than the original: %d, worse: %d" % (files, qpdf_ok, qpdf_bad))
    if vis:
        vis.sort()
        print("pages compared %d  vis median %.5f  p10 %.5f  min %.5f  share >= 0.999: %.3f" %
              (len(vis), statistics.median(vis), vis[len(vis) // 10], vis[0],
               sum(1 for v in vis if v >= 0.999) / len(vis)))
    if remove:
        print("pages with changes: all inside the changed objects' boxes %d, some outside %d" % (inside, outside))
    for f in bad_files[:40]:
        print("  %s: %s" % f)


if __name__ == "__main__":
    main()
