#!/usr/bin/env bash
# Builds dravik (Release, in build-release/ as scripts/demo.sh does) with
# profile-guided optimization: a counting build of the program
# (build-pgo-train/), training runs of it, then the Release build compiled
# with the records of those runs. It converts faster, most on long
# documents; the build takes about twice as long as a plain one.
#
# Usage: bash scripts/build-pgo.sh [PDF or folder ...]
#   The training inputs: by default the shared corpus beside the repository
#   (../shared/corpus) when it is there, else the PDF manuals under
#   /usr/share/doc, else the sample made by scripts/make-sample-pdf.py. Each
#   input's first PAGES pages are converted twice: with the defaults and
#   with "--flatten off --nothumbs".
# Environment: BUILD_DIR (default build-release), TRAIN_DIR (the counting
#   build, default build-pgo-train), PAGES (default 40), JOBS (parallel
#   training runs, default the processors), LIMIT (at most that many
#   inputs, default 400).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build-release}
TRAIN_DIR=${TRAIN_DIR:-build-pgo-train}
PAGES=${PAGES:-40}
JOBS=${JOBS:-$(nproc)}
LIMIT=${LIMIT:-400}
RECORDS=$ROOT/$TRAIN_DIR/pgo-records

inputs=("$@")
if [ ${#inputs[@]} -eq 0 ]; then
  if [ -d "$ROOT/../shared/corpus" ]; then
    inputs=("$ROOT/../shared/corpus")
  elif find /usr/share/doc -name '*.pdf' -print -quit 2>/dev/null | grep -q .; then
    inputs=(/usr/share/doc)
  fi
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list=$work/inputs
: >"$list"
for i in "${inputs[@]}"; do
  if [ -d "$i" ]; then
    find "$i" -type f -iname '*.pdf' | sort >>"$list"
  else
    echo "$i" >>"$list"
  fi
done
if [ ! -s "$list" ]; then
  python3 scripts/make-sample-pdf.py "$work/sample.pdf"
  echo "$work/sample.pdf" >"$list"
fi
head -n "$LIMIT" "$list" >"$list.kept"

echo "counting build in $TRAIN_DIR"
rm -rf "$RECORDS"
cmake -S . -B "$TRAIN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_LTO=OFF -DZEL_BUILD_TESTS=OFF \
      -DZEL_PGO=generate "-DZEL_PGO_DIR=$RECORDS" >/dev/null
cmake --build "$TRAIN_DIR" -j"$(nproc)" --target dravik

echo "training on $(wc -l <"$list.kept") inputs"
export TRAINER=$ROOT/$TRAIN_DIR/tool/dravik PAGES WORK=$work
# One output folder per run; a document that fails or runs too long still
# leaves its counts.
tr '\n' '\0' <"$list.kept" | xargs -0 -r -n 1 -P "$JOBS" bash -c '
  out=$(mktemp -d "$WORK/run.XXXXXX")
  for flags in "" "--flatten off --nothumbs"; do
    timeout 300 "$TRAINER" --noprompt $flags -a "1-$PAGES" -o "$out" "$1" </dev/null >/dev/null 2>&1 || true
    rm -rf "${out:?}"/*
  done
  rm -rf "$out"' _
[ -d "$RECORDS" ] || { echo "the training runs left no records in $RECORDS" >&2; exit 1; }

echo "optimized build in $BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_PGO=use "-DZEL_PGO_DIR=$RECORDS" >/dev/null
# The build tool does not see the records change: objects compiled with
# earlier ones must be compiled again (the compiler cache keeps no object
# compiled with records).
cmake --build "$BUILD_DIR" --target clean
cmake --build "$BUILD_DIR" -j"$(nproc)" --target dravik
echo "$BUILD_DIR/tool/dravik is built with the profile of $(wc -l <"$list.kept") training inputs"
