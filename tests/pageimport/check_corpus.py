#!/usr/bin/env python3
"""Copies corpus pages between documents with build-release/bench/copy_pages
and checks the results against qpdf and pdftoppm.

For every readable corpus file (MANIFEST; no password or an empty one):
  - all pages into a new document;
  - the odd pages into a document that already has pages, at the front, the
    middle and the end;
  - (files of at most REMOVE_MAX pages) its pages removed one by one.
Each saved file must pass `qpdf --check` (when the source passes it), have
the expected page count and pass `copy_pages --verify` (when the source
passes it) (no page object
outside the tree, no page mark, structure keys that resolve to elements
reaching the root, one type per field name, links to pages in the file).
The first RENDER pages copied must render with `pdftoppm -r 50` exactly as
their source pages. Not part of ctest (it takes minutes); run by hand:

  tests/pageimport/check_corpus.py [COPY_PAGES]
Environment: CORPUS, RENDER (default 3), REMOVE_MAX (default 8).
"""
import csv, os, subprocess, sys, tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COPY = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-release/bench/copy_pages")
CORPUS = os.environ.get("CORPUS") or os.path.realpath(os.path.join(ROOT, "../../shared/corpus"))
if not os.path.isdir(CORPUS):
    CORPUS = os.path.realpath(os.path.join(ROOT, "../shared/corpus"))
RENDER = int(os.environ.get("RENDER", "3"))
REMOVE_MAX = int(os.environ.get("REMOVE_MAX", "8"))


def run(cmd, timeout=300):
    try:
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return r.returncode, r.stdout.decode("latin-1"), r.stderr.decode("latin-1")
    except subprocess.TimeoutExpired:
        return -1, "", "timeout"


def qpdf_ok(path):
    rc, _, _ = run(["qpdf", "--check", path])
    return rc in (0, 3)  # 3: warnings only


def npages(path):
    rc, out, _ = run(["qpdf", "--show-npages", path])
    return int(out.split()[0]) if rc in (0, 3) and out.strip() else -1


def render(path, page, tmp, tag):
    base = os.path.join(tmp, tag)
    rc, _, _ = run(["pdftoppm", "-r", "50", "-f", str(page), "-l", str(page), path, base])
    if rc != 0:
        return None
    for name in sorted(os.listdir(tmp)):
        if name.startswith(tag + "-"):
            full = os.path.join(tmp, name)
            data = open(full, "rb").read()
            os.remove(full)
            return data
    return None


failures = []


def fail(what):
    failures.append(what)
    print("FAIL", what, flush=True)


def check_output(src, src_ok, out, expected, label, src_verified=True):
    if src_ok and not qpdf_ok(out):
        fail(f"{label}: qpdf --check")
    got = npages(out)
    if got != expected:
        fail(f"{label}: {got} pages, expected {expected}")
    rc, text, _ = run([COPY, "--verify", out])
    if rc != 0 and src_verified:
        fail(f"{label}: verify: " + " | ".join(text.strip().splitlines()[-4:]))


def same_render(src, src_page, out, out_page, tmp, label, baseline=None):
    a = render(src, src_page, tmp, "s")
    b = render(out, out_page, tmp, "o")
    if a is None or a == b:
        return
    # A source that renders differently once merely saved again: the copy
    # is held to the saved form instead (the save is not what is checked).
    if baseline:
        c = render(baseline, src_page, tmp, "b")
        if c is not None and c != a and c == b:
            return
    fail(f"{label}: page {src_page} renders differently as page {out_page}")


rows = list(csv.DictReader(open(os.path.join(CORPUS, "MANIFEST.tsv")), delimiter="\t"))
readable = [r for r in rows if r["encrypted"] == "no" or "user pw: (empty)" in r["encrypted"]]
# A destination with pages of its own: a small clean file.
dest = None
for r in readable:
    p = os.path.join(CORPUS, r["file"])
    if r["pages"].isdigit() and 3 <= int(r["pages"]) <= 8 and r["encrypted"] == "no" and qpdf_ok(p):
        dest = p
        break
dest_pages = npages(dest)
print("destination", dest, dest_pages, "pages", flush=True)

checked = 0
with tempfile.TemporaryDirectory() as tmp:
    for r in readable:
        src = os.path.join(CORPUS, r["file"])
        n = npages(src)
        if n <= 0:
            continue
        src_ok = qpdf_ok(src)
        src_verified = run([COPY, "--verify", src])[0] == 0
        out = os.path.join(tmp, "all.pdf")
        rc, text, err = run([COPY, src, out])
        if rc == 2:
            continue
        checked += 1
        if rc != 0:
            fail(f"{r['file']}: copy_pages failed: {err.strip()[:200]}")
            continue
        baseline = os.path.join(tmp, "resaved.pdf")
        if run([COPY, src, baseline, "--resave"])[0] != 0:
            baseline = None
        check_output(src, src_ok, out, n, r["file"] + " all", src_verified)
        for i in range(1, min(n, RENDER) + 1):
            same_render(src, i, out, i, tmp, r["file"] + " all", baseline)
        odd = (n + 1) // 2
        for at in ("front", "middle", "end"):
            out = os.path.join(tmp, f"odd-{at}.pdf")
            rc, text, err = run([COPY, src, out, "--into", dest, "--at", at])
            if rc != 0:
                fail(f"{r['file']}: odd {at} failed: {err.strip()[:200]}")
                continue
            check_output(src, src_ok, out, dest_pages + odd, f"{r['file']} odd {at}", src_verified)
            first = {"front": 1, "middle": dest_pages // 2 + 1, "end": dest_pages + 1}[at]
            for k in range(min(odd, RENDER)):
                same_render(src, 2 * k + 1, out, first + k, tmp, f"{r['file']} odd {at}", baseline)
        if n <= REMOVE_MAX:
            base = os.path.join(tmp, "rm")
            rc, text, err = run([COPY, src, base, "--remove-all"])
            if rc != 0:
                fail(f"{r['file']}: removal failed: {err.strip()[:200]}")
            else:
                for k in range(1, n + 1):
                    step = f"{base}.{k}.pdf"
                    if src_ok and not qpdf_ok(step):
                        fail(f"{r['file']}: removal step {k}: qpdf --check")
                    if n - k > 0 and npages(step) != n - k:
                        fail(f"{r['file']}: removal step {k}: {npages(step)} pages, expected {n - k}")
                    os.remove(step)

print(f"{checked} files checked, {len(failures)} failures")
sys.exit(1 if failures else 0)
