#!/usr/bin/env bash
# Saves every readable unencrypted corpus file (MANIFEST.tsv) with object
# streams, linearized with tables and linearized with object streams
# through build-release/bench/save_pdf (unreferenced objects pruned), and
# in the same run with qpdf --object-streams=generate, qpdf --linearize and
# qpdf --linearize --object-streams=generate (streams kept as they are:
# --compress-streams=n --decode-level=none). Prints total CPU time and output bytes of each and
# the ratios ours/qpdf over the files both saved.
# Usage: bench/save_corpus.sh [corpus-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
CORPUS=${1:-../shared/corpus}
[ -d "$CORPUS" ] || CORPUS=/work/shared/corpus
BUILD_DIR=${BUILD_DIR:-build-release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-6}" --target save_pdf >/dev/null
OURS="$BUILD_DIR/bench/save_pdf"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

mapfile -t FILES < <(awk -F'\t' 'NR > 1 && $6 == "no" && $4 != "broken" { print $1 }' "$CORPUS/MANIFEST.tsv")

# CPU seconds (user + system) of one command.
# (time adds a line of its own before the figures when the command fails.)
cpu() { /usr/bin/time -f '%U %S' -o "$OUT/time" "$@" >/dev/null 2>&1 || true; awk 'END { print $1 + $2 }' "$OUT/time"; }

run_mode() {  # name, our flag (or ""), qpdf options (words)
  local name=$1 flag=$2 qopt=$3
  local ours_t=0 qpdf_t=0 ours_b=0 qpdf_b=0 both=0 ours_fail=0 failed=()
  for f in "${FILES[@]}"; do
    local key=${f//\//_}
    local a="$OUT/$key.ours.pdf" b="$OUT/$key.qpdf.pdf"
    rm -f "$a" "$b"
    local t1 t2
    t1=$(cpu "$OURS" $flag "$CORPUS/$f" "$a")
    # shellcheck disable=SC2086
    t2=$(cpu qpdf $qopt --compress-streams=n --decode-level=none "$CORPUS/$f" "$b")
    if [ ! -s "$a" ]; then ours_fail=$((ours_fail + 1)); failed+=("$f"); continue; fi
    [ -s "$b" ] || continue
    both=$((both + 1))
    ours_t=$(echo "$ours_t + $t1" | bc -l); qpdf_t=$(echo "$qpdf_t + $t2" | bc -l)
    ours_b=$((ours_b + $(stat -c %s "$a"))); qpdf_b=$((qpdf_b + $(stat -c %s "$b")))
  done
  echo "$name: $both files saved by both, $ours_fail not saved by us"
  if [ "$ours_fail" -gt 0 ] && [ "$ours_fail" -le 10 ]; then printf '  not saved: %s\n' "${failed[@]}"; fi
  if [ "$both" -gt 0 ]; then
    printf '  CPU ours %.3f s, qpdf %.3f s, ratio %.3f\n' "$ours_t" "$qpdf_t" "$(echo "$ours_t / $qpdf_t" | bc -l)"
    printf '  bytes ours %d, qpdf %d, ratio %.4f\n' "$ours_b" "$qpdf_b" "$(echo "$ours_b / $qpdf_b" | bc -l)"
  fi
}

echo "files: ${#FILES[@]}"
run_mode "object streams" "" "--object-streams=generate"
run_mode "linearized" "--linearize-tables" "--linearize"
run_mode "linearized, object streams" "--linearize" "--linearize --object-streams=generate"
