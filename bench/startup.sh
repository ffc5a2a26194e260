#!/usr/bin/env bash
# The fixed cost of one dravik run: task-clock and page faults (perf stat)
# of `--version` and of converting small one-page files with the
# benchmark's options (bench/convert_bench.py: no thumbnails, no XML
# document), for one or two dravik programs run in turns, beside
# `mutool -v` and mutool's text-mode SVG conversion of the same files; then
# the instruction counts (callgrind) of each dravik run, with the share
# spent in the dynamic loader and the number of shared libraries loaded.
#
# Usage: bench/startup.sh DRAVIK [OTHER_DRAVIK] [PDF ...]
#   (default PDFs: three small files of the shared corpus)
# Environment: RUNS (perf stat repetitions, default 20), ROUNDS (turns of
#   the programs, default 2), NOCALLGRIND=1 (skip the instruction counts).
set -euo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,/^set -e/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'
  exit 2
fi
BINS=("$(realpath "$1")")
shift
if [ $# -gt 0 ] && [ -x "$1" ] && [[ "$1" != *.pdf ]]; then
  BINS+=("$(realpath "$1")")
  shift
fi
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS=""
for c in "$HERE/../../shared/corpus" "$HERE/../../../shared/corpus"; do
  [ -d "$c" ] && CORPUS=$(realpath "$c") && break
done
FILES=("$@")
if [ ${#FILES[@]} -eq 0 ]; then
  [ -n "$CORPUS" ] || { echo "no corpus folder: name the PDFs" >&2; exit 2; }
  FILES=("$CORPUS/interactive/pdfcpu__LineAnnotation.pdf" "$CORPUS/documents/qpdf__deterministic-id-in.pdf"
         "$CORPUS/documents/pdfplumber__issue-982-example.pdf")
fi
RUNS=${RUNS:-20}
ROUNDS=${ROUNDS:-2}
OUT=$(mktemp -d "${TMPDIR:-/tmp}/startup.XXXXXX")
trap 'rm -rf "$OUT"' EXIT

# perf stat of one command: prints "label  task-clock ms  page faults".
measure() {
  local label=$1
  shift
  perf stat -r "$RUNS" -x, -e task-clock,page-faults "$@" >/dev/null 2>"$OUT/perf.txt" || true
  awk -F, -v l="$label" '$3=="task-clock"{ms=$1} $3=="page-faults"{pf=$1}
       END{printf "%-44s %8.2f ms %7d faults\n", l, ms, pf}' "$OUT/perf.txt"
}

dravik_args() {  # pdf
  echo -o "$OUT/svg" --pages 1-5 --nothumbs --noxmldoc --noprompt "$1"
}

# Short names of the programs: A, B.
NAMES=(A B)
for i in "${!BINS[@]}"; do echo "${NAMES[$i]}: ${BINS[$i]}"; done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$ROUNDS"); do
  echo "round $round"
  for i in "${!BINS[@]}"; do measure "${NAMES[$i]} --version" "${BINS[$i]}" --version; done
  command -v mutool >/dev/null && measure "mutool -v" mutool -v
  for f in "${FILES[@]}"; do
    for i in "${!BINS[@]}"; do
      # shellcheck disable=SC2046
      measure "${NAMES[$i]} $(basename "$f")" "${BINS[$i]}" $(dravik_args "$f")
    done
    command -v mutool >/dev/null &&
      measure "mutool $(basename "$f")" mutool convert -F svg -O text=text -o "$OUT/m%d.svg" "$f" 1-5
  done
done

[ "${NOCALLGRIND:-0}" = 1 ] && exit 0
command -v valgrind >/dev/null || exit 0
echo "instructions (callgrind): total, dynamic loader before main, shared libraries"
count() {  # label, command...
  local label=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$OUT/cg.out" "$@" >/dev/null 2>"$OUT/cg.log" || true
  local total loader libs
  total=$(grep -o 'refs: *[0-9,]*' "$OUT/cg.log" | tr -dc 0-9)
  loader=$(callgrind_annotate --inclusive=yes "$OUT/cg.out" 2>/dev/null | grep -m1 'rtld.c:_dl_start ' |
           awk '{print $1}' | tr -dc 0-9 || true)
  libs=$(ldd "$1" 2>/dev/null | grep -c '=>' || true)
  printf "%-44s %12s %12s %4s\n" "$label" "$total" "${loader:-?}" "$libs"
}
for i in "${!BINS[@]}"; do
  count "${NAMES[$i]} --version" "${BINS[$i]}" --version
  for f in "${FILES[@]}"; do
    # shellcheck disable=SC2046
    count "${NAMES[$i]} $(basename "$f")" "${BINS[$i]}" $(dravik_args "$f")
  done
done
