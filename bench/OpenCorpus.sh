#!/usr/bin/env bash
# Opens every unencrypted corpus file (MANIFEST.tsv), loads every object and
# decodes every stream, times `qpdf --check` on the same files in the same
# run, and prints both totals, their ratio and the peak memory of both on
# the largest file. Usage: bench/OpenCorpus.sh [corpus-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
CORPUS=${1:-../shared/corpus}
[ -d "$CORPUS" ] || CORPUS=/work/shared/corpus
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON \
      -DZEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-8}" --target zel_open_corpus >/dev/null
OURS="$BUILD_DIR/bench/zel_open_corpus"

# Column 1 the file, column 6 "no" for unencrypted files.
mapfile -t FILES < <(awk -F'\t' 'NR > 1 && $6 == "no" { print $1 }' "$CORPUS/MANIFEST.tsv" |
                     sed "s|^|$CORPUS/|")
echo "files: ${#FILES[@]}"

start=$(date +%s.%N)
"$OURS" "${FILES[@]}" > "$BUILD_DIR/open-corpus.txt"
ours=$(echo "$(date +%s.%N) - $start" | bc)
tail -1 "$BUILD_DIR/open-corpus.txt"

start=$(date +%s.%N)
for f in "${FILES[@]}"; do qpdf --check "$f" >/dev/null 2>&1 || true; done
theirs=$(echo "$(date +%s.%N) - $start" | bc)

printf 'ours %.3f s, qpdf --check %.3f s, ours/qpdf %.3f\n' "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"

largest=$(ls -S "${FILES[@]}" | head -1)
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }'; }
echo "largest: $largest ($(stat -c %s "$largest") bytes)"
echo "peak memory, ours: $(peak "$OURS" "$largest") KiB; qpdf --check: $(peak qpdf --check "$largest") KiB"
