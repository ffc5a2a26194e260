#!/usr/bin/env bash
# Image import against GraphicsMagick: a 3000 x 2000 photograph-like image
# as JPEG, PNG (RGB and palette), TIFF (LZW), BMP and GIF is imported into a
# one-page PDF by build-release/bench/import_image, and in the same run
# converted to PDF by `gm convert IMG out.pdf`. Prints the CPU time (user +
# system, best of RUNS) per image and the ratio ours / gm per format.
#
#   bench/image_import.sh [RUNS]        (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
RUNS=${1:-3}
TOOL=build-release/bench/import_image
if [ ! -x "$TOOL" ]; then
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON >/dev/null
  cmake --build build-release -j4 --target import_image
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A photograph-like picture: smooth gradients, texture and noise.
/usr/bin/python3 - "$WORK" <<'PY'
import sys, random
from PIL import Image, ImageFilter
d = sys.argv[1]
w, h = 3000, 2000
random.seed(7)
small = Image.new("RGB", (w // 8, h // 8))
px = small.load()
for y in range(h // 8):
    for x in range(w // 8):
        px[x, y] = (int(128 + 100 * ((x * 3 + y) % 97) / 97.0) % 256,
                    int(60 + 150 * y / (h // 8)) % 256,
                    random.randint(40, 200))
im = small.resize((w, h), Image.BICUBIC).filter(ImageFilter.GaussianBlur(2))
noise = Image.effect_noise((w, h), 24).convert("RGB")
im = Image.blend(im, noise, 0.15)
im.save(d + "/photo.jpg", quality=90)
im.save(d + "/photo.png")
im.convert("P", palette=Image.ADAPTIVE, colors=256).save(d + "/palette.png")
im.save(d + "/photo.tif", compression="tiff_lzw")
im.save(d + "/photo.bmp")
im.convert("P", palette=Image.ADAPTIVE, colors=256).save(d + "/photo.gif")
PY

# CPU milliseconds of one command (user + system of its children).
cpu_ms() {
  /usr/bin/python3 - "$@" <<'PY'
import os, resource, subprocess, sys
before = resource.getrusage(resource.RUSAGE_CHILDREN)
r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
after = resource.getrusage(resource.RUSAGE_CHILDREN)
if r.returncode != 0:
    sys.stderr.write(r.stderr.decode(errors="replace"))
    sys.exit(1)
ms = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000
print("%.0f %d" % (ms, after.ru_maxrss))
PY
}

best() {
  local b=""
  for _ in $(seq "$RUNS"); do
    local m
    m=$(cpu_ms "$@" | cut -d' ' -f1)
    if [ -z "$b" ] || [ "$m" -lt "$b" ]; then b=$m; fi
  done
  echo "$b"
}

printf "%-14s %10s %10s %8s\n" "image" "ours ms" "gm ms" "ratio"
for f in photo.jpg photo.png palette.png photo.tif photo.bmp photo.gif; do
  ours=$(best "$TOOL" "$WORK/$f" "$WORK/$f.ours.pdf")
  gm=$(best gm convert "$WORK/$f" "$WORK/$f.gm.pdf")
  ratio=$(/usr/bin/python3 -c "print('%.2f' % ($ours / max($gm, 1)))")
  printf "%-14s %10s %10s %8s\n" "$f" "$ours" "$gm" "$ratio"
done
