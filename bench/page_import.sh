#!/usr/bin/env bash
# CPU per copied page of the library's page import against qpdf: every page
# of each multi-page corpus document (MANIFEST pages > 1, readable without a
# password) is copied into a new file by build-release/bench/copy_pages and,
# in the same run, by `qpdf --empty --pages IN 1-z -- OUT`. The two take
# turns on each file for RUNS rounds (default 3); the medians per file are
# summed. Prints CPU ms per copied page for both and the ratio.
#
# Usage: bench/page_import.sh [COPY_PAGES]
# Environment: CORPUS (the corpus folder), RUNS.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
COPY=${1:-$ROOT/build-release/bench/copy_pages}
if [ -z "${CORPUS:-}" ]; then
  for c in "$ROOT/../shared/corpus" "$ROOT/../../shared/corpus"; do
    [ -d "$c" ] && CORPUS=$(realpath "$c") && break
  done
fi
command -v qpdf >/dev/null || { echo "qpdf is needed" >&2; exit 1; }
[ -x "$COPY" ] || { echo "build $COPY first (-DZEL_BUILD_BENCH=ON, target copy_pages)" >&2; exit 1; }

python3 - "$COPY" "$CORPUS" "${RUNS:-3}" <<'PY'
import csv, os, resource, statistics, subprocess, sys, tempfile
copy, corpus, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def cpu(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return r.returncode, r.stdout, t * 1000.0

rows = list(csv.DictReader(open(os.path.join(corpus, "MANIFEST.tsv")), delimiter="\t"))
ours = theirs = 0.0
pages = files = 0
with tempfile.TemporaryDirectory() as tmp:
    a, b = os.path.join(tmp, "a.pdf"), os.path.join(tmp, "b.pdf")
    for row in rows:
        try:
            n = int(row["pages"])
        except ValueError:
            continue
        if n <= 1 or not (row["encrypted"] == "no" or "user pw: (empty)" in row["encrypted"]):
            continue
        path = os.path.join(corpus, row["file"])
        t_ours, t_theirs, copied = [], [], None
        for _ in range(runs):
            rc, out, t = cpu([copy, path, a])
            if rc != 0:
                break
            copied = int(out.split()[0])
            t_ours.append(t)
            rc, _, t = cpu(["qpdf", "--empty", "--pages", path, "1-z", "--", b])
            if rc not in (0, 3):
                copied = None
                break
            t_theirs.append(t)
        if not copied or len(t_ours) != runs:
            print("skipped", row["file"], file=sys.stderr)
            continue
        ours += statistics.median(t_ours)
        theirs += statistics.median(t_theirs)
        pages += copied
        files += 1
print(f"files {files}, pages {pages}")
print(f"copy_pages  {ours / pages:.3f} ms/page")
print(f"qpdf        {theirs / pages:.3f} ms/page")
print(f"ratio       {ours / theirs:.3f}")
PY
