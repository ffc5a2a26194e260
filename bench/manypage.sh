#!/usr/bin/env bash
# CPU per page of dravik against mutool's SVG text mode on long text
# documents and on the first page of every corpus file, from paired runs:
# the programs take turns on each file (dravik, [before,] mutool, dravik,
# ...) for RUNS rounds; printed are the medians of CPU per page and of the ratios within
# each round.
#
# Usage: bench/manypage.sh [DRAVIK [BEFORE_DRAVIK]]
#   DRAVIK defaults to build-release/tool/dravik; BEFORE_DRAVIK, when given,
#   is a second build (the previous commit) measured beside it.
# Environment: CORPUS (the corpus folder), RUNS (rounds, default 7),
#   DOCS (space-separated PDFs replacing the long documents), FIRST_PAGES=0
#   (skip the first-page set).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")

for tool in mutool:mupdf-tools pdfinfo:poppler-utils; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    SUDO=""
    [ "$(id -u)" != 0 ] && SUDO=sudo
    $SUDO apt-get install -y -qq --no-install-recommends "${tool#*:}" >/dev/null ||
      { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${tool#*:}" >/dev/null; }
  fi
done

if [ -z "${CORPUS:-}" ]; then
  for c in "$ROOT/../shared/corpus" "$ROOT/../../shared/corpus"; do
    [ -d "$c" ] && CORPUS=$(realpath "$c") && break
  done
fi
export CORPUS

BENCH_DIR=$HERE exec python3 - "${1:-$ROOT/build-release/tool/dravik}" "${2:-}" <<'PY'
import gzip, os, shutil, statistics, subprocess, sys, tempfile, time
sys.path.insert(0, os.environ["BENCH_DIR"])
from peer_runs import cpu_of, pages_of  # noqa: E402

dravik = os.path.realpath(sys.argv[1])
before = os.path.realpath(sys.argv[2]) if sys.argv[2] else None
corpus = os.environ.get("CORPUS", "")
runs = max(int(os.environ.get("RUNS", "7")), 1)
work = tempfile.mkdtemp(prefix="manypage-")


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def dravik_run(binary):
    def run(pdf, first_only):
        out = fresh(os.path.join(work, "out"))
        cmd = [binary, "--flatten", "off", "--nothumbs", "--noxmldoc", "--noprompt", "-o", out]
        if first_only:
            cmd += ["--pages", "1"]
        return cpu_of(cmd + [pdf], out)
    return run


def mutool_run(pdf, first_only):
    out = fresh(os.path.join(work, "out"))
    cmd = ["mutool", "convert", "-F", "svg", "-O", "text=text", "-o", os.path.join(out, "p%d.svg"), pdf]
    if first_only:
        cmd.append("1")
    return cpu_of(cmd, out)


programs = [("dravik", dravik_run(dravik))]
if before:
    programs.append(("before", dravik_run(before)))
programs.append(("mutool", mutool_run))


def long_documents():
    """The manual, two manuals of installed packages and one long corpus
    document; each is skipped when absent."""
    if os.environ.get("DOCS"):
        return os.environ["DOCS"].split()
    docs = [os.path.join(corpus, "documents", "pymupdf__mupdf_explored.pdf"),
            os.path.join(corpus, "documents", "opf__govdocs1_064034.pdf")]
    for gz in ("/usr/share/doc/valgrind/valgrind_manual.pdf.gz", "/usr/share/doc/nettle-dev/nettle.pdf.gz"):
        if os.path.exists(gz):
            target = os.path.join(work, os.path.basename(gz)[:-3])
            with gzip.open(gz, "rb") as src, open(target, "wb") as dst:
                shutil.copyfileobj(src, dst)
            docs.append(target)
    return [d for d in docs if os.path.exists(d)]


def measure(label, inputs, first_only):
    """Alternating rounds over `inputs` (one input: one document; several:
    the first page of each); returns the median CPU of each program and the
    number of pages measured."""
    if first_only:
        pages = 1
    else:
        pages = pages_of(inputs[0])
    samples = {name: [] for name, _ in programs}
    failed = {name: 0 for name, _ in programs}
    for _ in range(runs):
        totals = {name: 0.0 for name, _ in programs}
        for pdf in inputs:
            for name, run in programs:
                cpu, ok = run(pdf, first_only)
                totals[name] += cpu
                failed[name] += 0 if ok else 1
        for name in totals:
            samples[name].append(totals[name])
    count = pages * len(inputs)
    medians = {name: statistics.median(v) for name, v in samples.items()}
    spread = {name: (max(v) - min(v)) / max(statistics.median(v), 1e-9) for name, v in samples.items()}
    cells = ["%-34s %6d" % (label[:34], count)]
    for name, _ in programs:
        cells.append("%9.2f" % (1000 * medians[name] / count))
    # Ratios are medians of the ratios within each round, whose runs follow
    # each other closely: slow phases of a shared machine cancel out.
    def ratio(a, b):
        return statistics.median(x / max(y, 1e-9) for x, y in zip(samples[a], samples[b]))
    cells.append("%8.2f" % ratio("dravik", "mutool"))
    if before:
        cells.append("%8.2f" % ratio("before", "mutool"))
        cells.append("%8.2f" % ratio("dravik", "before"))
    notes = ["%s spread %.0f%%" % (n, 100 * s) for n, s in spread.items() if s > 0.1]
    notes += ["%s failed %d" % (n, f // runs) for n, f in failed.items() if f]
    print(" ".join(cells) + ("  (" + ", ".join(notes) + ")" if notes else ""), flush=True)


try:
    print("dravik: %s%s; %d rounds, medians of CPU ms per page" % (dravik, "; before: " + before if before else "", runs))
    header = ["%-34s %6s" % ("document", "pages")] + ["%9s" % n for n, _ in programs] + ["%8s" % "d/mutool"]
    if before:
        header += ["%8s" % "b/mutool", "%8s" % "d/before"]
    print(" ".join(header))
    for doc in long_documents():
        measure(os.path.basename(doc), [doc], False)
    if os.environ.get("FIRST_PAGES", "1") != "0" and os.path.isdir(corpus):
        firsts = []
        for base, _, names in os.walk(corpus):
            firsts += [os.path.join(base, n) for n in names if n.lower().endswith(".pdf")]
        # Files neither program opens (broken beyond repair, locked) add
        # only start-up; they are left out so both sides see the same pages.
        usable = [p for p in sorted(firsts) if pages_of(p) > 0]
        measure("first pages of the corpus", usable, True)
finally:
    shutil.rmtree(work, ignore_errors=True)
PY
