#!/usr/bin/python3
"""Form fields and named destinations over the corpus, against qpdf and
pdfinfo in the same run, with the real-file checks.

For every unencrypted corpus file (MANIFEST.tsv) it runs zel_doc_lookups
(--check into a scratch folder), `qpdf --json --json-key=acroform` and
`pdfinfo -dests`, and prints:
  - CPU ms per file for ours and for the two peers together, and the ratio;
  - fields: files where our terminal fields differ from qpdf's widgets;
  - destinations: names pdfinfo prints that we do not resolve;
  - streams: disagreements of the endstream check with measured lengths;
  - parents: files whose mended /Parent links were saved, and whether the
    saved file passes `qpdf --check`.

Usage: bench/doc_lookups.py [--bin BUILD/bench/zel_doc_lookups] [corpus-dir]
"""

import argparse
import json
import os
import re
import resource
import subprocess
import sys
import tempfile


def child_cpu_ms():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (r.ru_utime + r.ru_stime) * 1e3


def run_timed(cmd, timeout=120):
    before = child_cpu_ms()
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=timeout)
        out = p.stdout.decode("latin-1")
        code = p.returncode
    except subprocess.TimeoutExpired:
        out, code = "", -1
    return out, code, child_cpu_ms() - before


def qpdf_widgets(text):
    """Object numbers of the widget annotations qpdf lists as fields."""
    try:
        fields = json.loads(text)["acroform"]["fields"]
    except (ValueError, KeyError, TypeError):
        return None
    out = set()
    for f in fields:
        ref = (f.get("annotation") or {}).get("object") or f.get("object")
        if ref:
            out.add(int(ref.split()[0]))
    return out


def pdfinfo_names(text):
    names = []
    for line in text.splitlines()[1:]:
        m = re.search(r'"(.*)"\s*$', line)
        if m:
            names.append(m.group(1))
    return names


def ascii_part(text):
    return "".join(c for c in text if " " <= c <= "~")


def parse_ours(text):
    files = []
    cur = None
    for line in text.splitlines():
        if line.startswith("FILE "):
            cur = {"path": line[5:], "fields": [], "dests": {}, "streams": [], "notes": []}
            files.append(cur)
        elif cur is None:
            continue
        elif line.startswith("FIELD "):
            v = line[6:]
            cur["fields"].append(None if v == "direct" else int(v))
        elif line.startswith("DEST "):
            name, status = line[5:].rsplit(" ", 1)
            raw = bytes(name[1:-1], "latin-1").decode("unicode_escape").encode("latin-1")
            cur["dests"][raw] = status == "ok"
        elif line.startswith("STREAMS "):
            cur["stream_totals"] = line
        elif line.startswith("STREAM "):
            cur["streams"].append(line)
        elif line.startswith("PARENTS "):
            cur["parents"] = int(line.split()[1])
        elif line.startswith("SAVED "):
            cur["saved"] = line[6:]
        elif line.startswith("TIME "):
            cur["ms"] = float(line[5:])
        elif line.startswith("ERROR "):
            cur["error"] = line[6:]
    return files


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(here, "..", "build-release", "bench", "zel_doc_lookups"))
    ap.add_argument("corpus", nargs="?", default=os.path.join(here, "..", "..", "..", "shared", "corpus"))
    args = ap.parse_args()
    corpus = args.corpus if os.path.isdir(args.corpus) else "/work/shared/corpus"
    with open(os.path.join(corpus, "MANIFEST.tsv"), encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    paths = [os.path.join(corpus, r[0]) for r in rows if len(r) > 5 and r[5] == "no"]

    scratch = tempfile.mkdtemp(prefix="doc-lookups-")
    out, _, ours_total = run_timed([args.bin, "--check", scratch] + paths, timeout=3600)
    ours = {f["path"]: f for f in parse_ours(out)}
    # The walk alone (fields and destinations) for the timing.
    walk_out, _, walk_process_ms = run_timed([args.bin] + paths, timeout=3600)
    # Every page's /Parent removed, mended and saved.
    broken_dir = tempfile.mkdtemp(prefix="doc-lookups-parents-")
    broken_out, _, _ = run_timed([args.bin, "--break-parents", broken_dir] + paths, timeout=3600)
    walk = {f["path"]: f for f in parse_ours(walk_out)}

    ours_ms = peers_ms = 0.0
    field_diffs, dest_missing, dest_total, stream_notes = [], [], 0, []
    dest_by_ascii = 0
    streams_all = streams_agree = 0
    parents = []
    opened = 0
    print("%-60s %9s %9s" % ("file", "ours ms", "peers ms"))
    for p in paths:
        mine = ours.get(p, {})
        q_out, _, q_ms = run_timed(["qpdf", "--json", "--json-key=acroform", p])
        d_out, _, d_ms = run_timed(["pdfinfo", "-dests", p])
        w = walk.get(p, {})
        ms = w.get("ms", 0.0)
        ours_ms += ms
        peers_ms += q_ms + d_ms
        print("%-60s %9.2f %9.2f" % (os.path.relpath(p, corpus)[:60], ms, q_ms + d_ms))
        if "error" in mine or not mine:
            continue
        opened += 1
        widgets = qpdf_widgets(q_out)
        fields = set(x for x in mine["fields"] if x is not None)
        if widgets is not None and widgets != fields:
            field_diffs.append((p, sorted(fields - widgets)[:8], sorted(widgets - fields)[:8], len(fields), len(widgets)))
        ascii_ok = {ascii_part(k.decode("latin-1")) for k, ok in mine["dests"].items() if ok}
        for name in pdfinfo_names(d_out):
            dest_total += 1
            raw = name.encode("latin-1", "replace")
            if mine["dests"].get(raw, False):
                continue
            # pdfinfo prints names as UTF-8 text: compare the ASCII parts.
            if ascii_part(name) in ascii_ok:
                dest_by_ascii += 1
            else:
                dest_missing.append((p, name))
        if "stream_totals" in mine:
            parts = mine["stream_totals"].split()
            streams_all += int(parts[1])
            streams_agree += int(parts[3])
        stream_notes += [(p, s) for s in mine["streams"]]
        if "saved" in mine:
            c_out, code, _ = run_timed(["qpdf", "--check", mine["saved"]])
            parents.append((p, mine.get("parents", 0), code))

    print()
    print("files: %d, opened: %d" % (len(paths), opened))
    print("CPU: ours %.1f ms, qpdf+pdfinfo %.1f ms, ratio %.3f" % (ours_ms, peers_ms, ours_ms / peers_ms if peers_ms else 0))
    print("CPU of our whole process (start-up included): %.1f ms, ratio %.3f"
          % (walk_process_ms, walk_process_ms / peers_ms if peers_ms else 0))
    print("fields: %d files differ from qpdf" % len(field_diffs))
    for p, extra, missing, n_ours, n_qpdf in field_diffs:
        print("  %s: ours %d, qpdf %d; only ours %s; only qpdf %s" % (os.path.relpath(p, corpus), n_ours, n_qpdf, extra, missing))
    print("destinations: %d printed by pdfinfo, %d not resolved (%d matched by their ASCII part)"
          % (dest_total, len(dest_missing), dest_by_ascii))
    for p, name in dest_missing[:20]:
        print("  %s: %r" % (os.path.relpath(p, corpus), name))
    print("streams: %d checked, %d agree, %d notes" % (streams_all, streams_agree, len(stream_notes)))
    for p, s in stream_notes[:20]:
        print("  %s: %s" % (os.path.relpath(p, corpus), s))
    print("parents: %d files mended and saved" % len(parents))
    for p, n, code in parents:
        print("  %s: %d pages mended, qpdf --check exit %d" % (os.path.relpath(p, corpus), n, code))
    broken = parse_ours(broken_out)
    saved = [f for f in broken if "saved" in f]
    failed = []
    pages = 0
    for f in saved:
        pages += f.get("parents", 0)
        _, code, _ = run_timed(["qpdf", "--check", f["saved"]])
        if code not in (0, 3):  # 3: warnings only
            failed.append((f["path"], code))
    print("parents removed and mended: %d files, %d pages saved; %d fail qpdf --check, %d do not save"
          % (len(saved), pages, len(failed), sum(1 for f in broken if "error" in f)))
    for p, code in failed:
        print("  %s: qpdf --check exit %d" % (os.path.relpath(p, corpus), code))
    print("(scratch folders %s %s)" % (scratch, broken_dir))


if __name__ == "__main__":
    sys.exit(main())
