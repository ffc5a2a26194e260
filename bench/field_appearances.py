#!/usr/bin/env python3
"""Field appearance regeneration against the peers.

Writes a NeedAppearances form of 50 pages with 100 fields each (text,
multiline, check box, combo box, comb), none with an appearance, then in
the same run:
  - dravik converts it (open with the field pass, then convert),
  - mutool convert -F svg and pdftocairo -svg convert it (both regenerate
    the widgets),
  - qpdf --generate-appearances rewrites it.
Prints CPU ms per page and the ratios of dravik to each peer.

usage: bench/field_appearances.py [--dravik PATH] [--pages N] [--fields N]
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import make_form_pdf  # noqa: E402


def cpu_ms(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    ms = ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1000.0
    return ms, done.returncode, done.stderr.decode("utf-8", "replace")[-300:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dravik", default=os.path.join(ROOT, "build-release", "tool", "dravik"))
    parser.add_argument("--pages", type=int, default=50)
    parser.add_argument("--fields", type=int, default=100)
    args = parser.parse_args()
    missing = [t for t in ("mutool", "pdftocairo", "qpdf") if not shutil.which(t)]
    if missing:
        subprocess.run(["sudo", "apt-get", "install", "-y", "mupdf-tools", "poppler-utils", "qpdf"], check=False)
    with tempfile.TemporaryDirectory() as tmp:
        pdf = os.path.join(tmp, "form.pdf")
        make_form_pdf.bench(pdf, args.pages, args.fields)
        runs = []
        out = os.path.join(tmp, "dravik")
        os.mkdir(out)
        runs.append(("dravik", [args.dravik, "-o", out, "--nothumbs", "--noxmldoc", "--noprompt", "--flatten", "off",
                                pdf]))
        mut = os.path.join(tmp, "mutool")
        os.mkdir(mut)
        runs.append(("mutool", ["mutool", "convert", "-F", "svg", "-O", "text=text", "-o",
                                os.path.join(mut, "p%d.svg"), pdf, "1-%d" % args.pages]))
        cai = os.path.join(tmp, "cairo")
        os.mkdir(cai)
        runs.append(("pdftocairo", ["sh", "-c", 'for p in $(seq 1 %d); do pdftocairo -svg -f $p -l $p "$0" '
                                    '"$1/p$p.svg" || exit 1; done' % args.pages, pdf, cai]))
        runs.append(("qpdf", ["qpdf", "--generate-appearances", pdf, os.path.join(tmp, "qpdf.pdf")]))
        results = {}
        for name, cmd in runs:
            ms, rc, err = cpu_ms(cmd)
            results[name] = ms
            note = "" if rc == 0 else "  (exit %d: %s)" % (rc, err.strip())
            print("%-10s %9.1f ms CPU  %7.2f ms/page%s" % (name, ms, ms / args.pages, note))
        ours = results["dravik"]
        for name in ("mutool", "pdftocairo", "qpdf"):
            if results.get(name):
                print("dravik/%s: %.2f" % (name, ours / results[name]))


if __name__ == "__main__":
    main()
