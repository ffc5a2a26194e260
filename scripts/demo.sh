#!/usr/bin/env bash
# Installs what is missing, builds dravik (Release), makes the two-page
# sample PDF and converts it to SVG; prints where the files went.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-release}
OUT_DIR=${OUT_DIR:-demo-output}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target dravik
mkdir -p "$OUT_DIR"
python3 scripts/make-sample-pdf.py "$OUT_DIR/sample.pdf"
"$BUILD_DIR/tool/dravik" -o "$OUT_DIR" "$OUT_DIR/sample.pdf"
echo
echo "SVG pages, thumbnails and side files are in $(cd "$OUT_DIR" && pwd):"
ls "$OUT_DIR"
