#!/usr/bin/env bash
# CPU of what a user runs, against the peers doing the same work, in one run
# of paired, alternating turns. For each input (a PDF and a page range) it
# times:
#   road      dravik --flatten off --nothumbs   (the SVG road alone)
#   analysis  dravik --nothumbs                 (SVG, flattening analysis, backgrounds)
#   defaults  dravik                            (the above plus thumbnails)
#   svg       mutool convert -F svg -O text=text (the peer's text-mode SVG)
#   thumbs    pdftoppm -scale-to 400 -jpeg      (the peer's thumbnails)
#   draw      mutool draw -r 140                (the peer's render at the
#                                                flattening resolution; only
#                                                on flattened pages)
# and prints, as medians over rounds of the ratios within each round:
#   road/svg                    the SVG road against mutool's text mode
#   analysis/road on pages that are not flattened (the analysis's cost)
#   analysis/(draw+svg) on flattened pages, each run alone
#   defaults/(svg+thumbs)       the defaults against the peer pair
# A page counts as flattened when its SVG page differs between the road and
# the analysis runs.
#
# Usage: bench/defaults_bench.sh [-d DRAVIK] [-b BEFORE] [FILE[:FIRST-LAST] ...]
#   Without files: the first three pages of every corpus file. FIRST-LAST
#   defaults to 1-3 (clamped to the document). -b measures a second build
#   beside the first (each ratio printed for both, and after/before).
# Environment: CORPUS (the corpus folder), RUNS (rounds, default 3), LIMIT
#   (use only the first N inputs), VERBOSE=1 (per-input ratios of the first
#   round).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")

for tool in mutool:mupdf-tools pdfinfo:poppler-utils pdftoppm:poppler-utils; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    SUDO=""
    [ "$(id -u)" != 0 ] && SUDO=sudo
    $SUDO apt-get install -y -qq --no-install-recommends "${tool#*:}" >/dev/null ||
      { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${tool#*:}" >/dev/null; }
  fi
done

DRAVIK=$ROOT/build-release/tool/dravik
BEFORE=""
while getopts "d:b:h" opt; do
  case $opt in
    d) DRAVIK=$OPTARG ;;
    b) BEFORE=$OPTARG ;;
    *) sed -n '2,/^set -e/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'; exit 0 ;;
  esac
done
shift $((OPTIND - 1))

if [ -z "${CORPUS:-}" ]; then
  for c in "$ROOT/../shared/corpus" "$ROOT/../../shared/corpus"; do
    [ -d "$c" ] && CORPUS=$(realpath "$c") && break
  done
fi
export CORPUS

BENCH_DIR=$HERE exec python3 - "$DRAVIK" "$BEFORE" "$@" <<'PY'
import os, re, shutil, statistics, subprocess, sys, tempfile
sys.path.insert(0, os.environ["BENCH_DIR"])
from peer_runs import cpu_of, pages_of  # noqa: E402

dravik = os.path.realpath(sys.argv[1])
before = os.path.realpath(sys.argv[2]) if sys.argv[2] else None
args = sys.argv[3:]
corpus = os.environ.get("CORPUS", "")
runs = max(int(os.environ.get("RUNS", "3")), 1)
verbose = os.environ.get("VERBOSE") == "1"
work = tempfile.mkdtemp(prefix="defaults-bench-")
for b in [dravik] + ([before] if before else []):
    if not os.access(b, os.X_OK):
        sys.exit("no program at %s (build build-release first)" % b)


def fresh(name):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def page_list(pages):
    return ",".join(str(p) for p in pages)


def dravik_cmd(binary, flags, pdf, pages, out):
    return [binary] + flags + ["--noprompt", "-o", out, "-a", page_list(pages), pdf]


ROAD = ["--flatten", "off", "--nothumbs"]
ANALYSIS = ["--nothumbs"]
DEFAULTS = []


def run_dravik(binary, flags):
    def run(pdf, pages):
        out = fresh("out")
        return cpu_of(dravik_cmd(binary, flags, pdf, pages, out), out)
    return run


def run_svg(pdf, pages):
    out = fresh("out")
    return cpu_of(["mutool", "convert", "-F", "svg", "-O", "text=text", "-o", os.path.join(out, "p%d.svg"), pdf,
                   page_list(pages)], out)


def run_thumbs(pdf, pages):
    out = fresh("out")
    # pdftoppm takes one range; the pages of an input are always a range.
    return cpu_of(["pdftoppm", "-scale-to", "400", "-jpeg", "-f", str(pages[0]), "-l", str(pages[-1]), pdf,
                   os.path.join(out, "t")], out)


def run_draw(pdf, pages):
    out = fresh("out")
    return cpu_of(["mutool", "draw", "-r", "140", "-o", os.path.join(out, "p%d.png"), pdf, page_list(pages)], out)


BUILD_ID = re.compile(rb"<!--[^>]*-->")


def svg_pages(folder, pdf):
    """Page number -> SVG bytes (comments dropped: they carry the build id).
    dravik names a page's file after the document, with "_N" for page N when
    more than one page is converted; a single page's file has no number (it
    is given as page 0). Font files ("_fntN") and other files are not pages."""
    stem = re.escape(os.path.splitext(os.path.basename(pdf))[0])
    page_name = re.compile(r"^" + stem + r"(?:_(\d+))?\.svgz?$")
    result = {}
    for name in os.listdir(folder):
        m = page_name.match(name)
        if m:
            with open(os.path.join(folder, name), "rb") as f:
                result[int(m.group(1) or 0)] = BUILD_ID.sub(b"", f.read())
    return result


def flattened_pages(binary, pdf, pages):
    """The pages whose SVG differs between the road and the analysis runs:
    a flattened page's content is replaced by a background picture."""
    a, b = fresh("probe-road"), fresh("probe-analysis")
    subprocess.run(dravik_cmd(binary, ROAD, pdf, pages, a), cwd=a, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(dravik_cmd(binary, ANALYSIS, pdf, pages, b), cwd=b, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    road, analysis = svg_pages(a, pdf), svg_pages(b, pdf)
    if len(pages) == 1:
        return list(pages) if road.get(0) != analysis.get(0) else []
    return sorted(p for p in pages if road.get(p) != analysis.get(p))


def inputs_from_args():
    items = []
    if args:
        for a in args:
            m = re.match(r"^(.*?):(\d+)-(\d+)$", a)
            path, first, last = (m.group(1), int(m.group(2)), int(m.group(3))) if m else (a, 1, 3)
            items.append((path, first, last))
    elif os.path.isdir(corpus):
        for base, _, names in os.walk(corpus):
            items += [(os.path.join(base, n), 1, 3) for n in names if n.lower().endswith(".pdf")]
        items.sort()
    result = []
    for path, first, last in items:
        n = pages_of(path)
        if n <= 0:
            continue  # files the peers cannot open add only start-up
        pages = list(range(max(first, 1), min(last, n) + 1))
        if pages:
            result.append((path, pages))
    limit = int(os.environ.get("LIMIT", "0"))
    return result[:limit] if limit > 0 else result


builds = [("after", dravik)] + ([("before", before)] if before else [])
inputs = inputs_from_args()
if not inputs:
    sys.exit("no inputs")
flat = {}
for path, pages in inputs:
    flat[path] = flattened_pages(dravik, path, pages)
n_pages = sum(len(p) for _, p in inputs)
n_flat = sum(len(v) for v in flat.values())

# Each round: every input, the programs in an order that turns each round so
# that none always runs first on a warm cache.
peers = [("svg", run_svg), ("thumbs", run_thumbs)]
samples = []  # per round: {key: cpu}
failed = {}
for r in range(runs):
    totals = {}
    per_input = []
    for path, pages in inputs:
        plain = [p for p in pages if p not in flat[path]]
        turns = []
        for label, binary in builds:
            turns.append(((label, "road"), run_dravik(binary, ROAD), pages))
            turns.append(((label, "analysis"), run_dravik(binary, ANALYSIS), pages))
            turns.append(((label, "defaults"), run_dravik(binary, DEFAULTS), pages))
            if plain:
                turns.append(((label, "road-plain"), run_dravik(binary, ROAD), plain))
                turns.append(((label, "analysis-plain"), run_dravik(binary, ANALYSIS), plain))
            for p in flat[path]:
                turns.append(((label, "analysis-flat"), run_dravik(binary, ANALYSIS), [p]))
        for name, run in peers:
            turns.append(((None, name), run, pages))
        for p in flat[path]:
            turns.append(((None, "draw-flat"), run_draw, [p]))
            turns.append(((None, "svg-flat"), run_svg, [p]))
        shift = r % len(turns)
        mine = {}
        for key, run, pg in turns[shift:] + turns[:shift]:
            cpu, ok = run(path, pg)
            totals[key] = totals.get(key, 0.0) + cpu
            mine[key] = mine.get(key, 0.0) + cpu
            if not ok:
                failed[key] = failed.get(key, 0) + 1
        per_input.append((path, mine))
    samples.append(totals)
    if verbose and r == 0:
        for path, mine in per_input:
            road = mine.get(("after", "road"), 0)
            svg = mine.get((None, "svg"), 1e-9)
            print("  %-50s road/svg %5.2f defaults/pair %5.2f%s" % (
                os.path.basename(path)[:50], road / max(svg, 1e-9),
                mine.get(("after", "defaults"), 0) / max(svg + mine.get((None, "thumbs"), 0), 1e-9),
                "  flattened %s" % flat[path] if flat[path] else ""), flush=True)


def ratio(num, den):
    values = []
    for t in samples:
        a = sum(t.get(k, 0.0) for k in num)
        b = sum(t.get(k, 0.0) for k in den)
        if b > 0:
            values.append(a / b)
    return statistics.median(values) if values else float("nan")


def cpu(key):
    return statistics.median(t.get(key, 0.0) for t in samples)


try:
    print("inputs %d, pages %d, flattened pages %d; %d rounds; dravik %s%s" % (
        len(inputs), n_pages, n_flat, runs, dravik, "; before " + before if before else ""))
    print("%-40s %10s%s" % ("measure", "after", "%10s %10s" % ("before", "a/b") if before else ""))
    rows = [
        ("road / mutool svg", lambda L: ratio([(L, "road")], [(None, "svg")])),
        ("analysis / road, pages not flattened", lambda L: ratio([(L, "analysis-plain")], [(L, "road-plain")])),
        ("analysis / (draw 140 + svg), flattened", lambda L: ratio([(L, "analysis-flat")],
                                                                [(None, "draw-flat"), (None, "svg-flat")])),
        ("defaults / (svg + thumbs)", lambda L: ratio([(L, "defaults")], [(None, "svg"), (None, "thumbs")])),
        ("analysis / mutool svg", lambda L: ratio([(L, "analysis")], [(None, "svg")])),
        ("defaults / mutool svg", lambda L: ratio([(L, "defaults")], [(None, "svg")])),
    ]
    for name, f in rows:
        cells = "%10.3f" % f("after")
        if before:
            b = f("before")
            cells += "%10.3f %10.3f" % (b, f("after") / b if b else float("nan"))
        print("%-40s %s" % (name, cells))
    print("CPU s (medians): " + ", ".join("%s %.2f" % (k[1] if k[0] in (None, "after") else k[0] + "-" + k[1], cpu(k))
                                          for k in sorted(samples[0], key=lambda k: (k[0] or "", k[1]))
                                          if k[0] in (None, "after", "before")))
    if failed:
        print("failed runs: " + ", ".join("%s %d" % ("/".join(x for x in k if x), v) for k, v in failed.items()))
finally:
    shutil.rmtree(work, ignore_errors=True)
PY
