#!/usr/bin/env python3
"""Reads every page of the corpus with the text engine (zel_qzd_text) and
with pdftotext in the same run. Prints, per file and overall, the CPU ms per
page of both and their ratio, and the character F1 of the engine's text
against pdftotext's (multisets of non-space characters, per page; pages
where pdftotext finds no text are left out of the F1).

usage: bench/qzd_text.py BUILD_DIR [CORPUS_DIR] [--table]
"""
import collections
import os
import resource
import statistics
import subprocess
import sys
import tempfile

from corpus_manifest import readable_files




def child_cpu_ms():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (r.ru_utime + r.ru_stime) * 1e3


def run_timed(cmd):
    before = child_cpu_ms()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600)
    return p, child_cpu_ms() - before


def f1(ours, ref):
    a = collections.Counter(c for c in ours if not c.isspace())
    b = collections.Counter(c for c in ref if not c.isspace())
    if not b:
        return None
    common = sum((a & b).values())
    if common == 0:
        return 0.0
    p = common / sum(a.values())
    r = common / sum(b.values())
    return 2 * p * r / (p + r)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    table = "--table" in sys.argv
    build = args[0]
    corpus = args[1] if len(args) > 1 else os.path.join(os.path.dirname(__file__), "../../shared/corpus")
    tool = os.path.join(build, "bench", "zel_qzd_text")
    rows = []
    all_f1 = []
    tot = collections.Counter()
    for cols, pw in readable_files(corpus):
        name = cols[0]
        path = os.path.join(corpus, name)
        with tempfile.TemporaryDirectory() as tmp:
            cmd = [tool, path, tmp] + ([pw] if pw else [])
            try:
                p, ours_ms = run_timed(cmd)
            except subprocess.TimeoutExpired:
                rows.append((name, 0, None, None, None, "timeout"))
                continue
            out = p.stdout.decode(errors="replace").split()
            if p.returncode != 0 or len(out) < 6 or out[0] != "pages":
                rows.append((name, 0, None, None, None, "does not open"))
                continue
            pages = int(out[1])
            ref_path = os.path.join(tmp, "ref.txt")
            pcmd = ["pdftotext", "-q", "-enc", "UTF-8"] + (["-upw", pw] if pw else []) + [path, ref_path]
            try:
                _, ref_ms = run_timed(pcmd)
            except subprocess.TimeoutExpired:
                ref_ms = None
            ref_pages = []
            if os.path.exists(ref_path):
                with open(ref_path, encoding="utf-8", errors="replace") as f:
                    ref_pages = f.read().split("\f")
            scores = []
            for n in range(pages):
                ours = ""
                pp = os.path.join(tmp, "%d.txt" % (n + 1))
                if os.path.exists(pp):
                    with open(pp, encoding="utf-8", errors="replace") as f:
                        ours = f.read()
                ref = ref_pages[n] if n < len(ref_pages) else ""
                s = f1(ours, ref)
                if s is not None:
                    scores.append(s)
            all_f1 += scores
            if pages and ref_ms is not None:
                tot["pages"] += pages
                tot["ours"] += ours_ms
                tot["ref"] += ref_ms
            rows.append((name, pages, statistics.median(scores) if scores else None,
                         ours_ms / pages if pages else None, ref_ms / pages if pages and ref_ms else None,
                         "failed pages %s" % out[5] if out[5] != "0" else ""))
    if table:
        print("| file | pages | F1 median | ours ms/page | pdftotext ms/page | note |")
        print("|---|---|---|---|---|---|")
        for r in rows:
            fmt = lambda v, d=3: "-" if v is None else ("%.*f" % (d, v))
            print("| %s | %d | %s | %s | %s | %s |" % (r[0], r[1], fmt(r[2]), fmt(r[3], 2), fmt(r[4], 2), r[5]))
    opened = sum(1 for r in rows if r[1])
    print("files opened %d of %d" % (opened, len(rows)))
    if all_f1:
        print("pages scored %d  F1 median %.4f  mean %.4f  below 0.95: %d" %
              (len(all_f1), statistics.median(all_f1), statistics.mean(all_f1), sum(1 for s in all_f1 if s < 0.95)))
    if tot["pages"]:
        print("CPU ms per page: engine %.3f  pdftotext %.3f  ratio %.3f (whole processes)" %
              (tot["ours"] / tot["pages"], tot["ref"] / tot["pages"], tot["ours"] / tot["ref"]))


if __name__ == "__main__":
    main()
