#!/usr/bin/env bash
# Converts every PDF under the given folders (default: the shared corpus)
# with two dravik builds and compares the output trees byte for byte.
# Usage: output_identity.sh BEFORE_DRAVIK AFTER_DRAVIK [FOLDER ...]
# Environment: ZEL_CORPUS (the default folder), WORK (scratch folder, default a new temporary one), JOBS
# (parallel conversions, default 4), TIMEOUT (seconds per file, default 300),
# REUSE_BEFORE=1 (keep the BEFORE tree of an earlier run in WORK).
# Exits 0 when every file gives the same bytes (and the same exit status)
# with both builds, 1 otherwise.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BEFORE_DRAVIK AFTER_DRAVIK [FOLDER ...]" >&2
  exit 2
fi
before=$(realpath "$1")
after=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
  corpus=${ZEL_CORPUS:-}
  for c in "$here/../../shared/corpus" "$here/../../../shared/corpus"; do
    if [ -z "$corpus" ] && [ -d "$c" ]; then corpus=$c; fi
  done
  set -- "${corpus:?set ZEL_CORPUS to the corpus folder}"
fi
work=${WORK:-$(mktemp -d)}
jobs=${JOBS:-4}
timeout_s=${TIMEOUT:-300}
mkdir -p "$work"
list="$work/files.txt"
: >"$list"
for dir in "$@"; do
  root=$(realpath "$dir")
  (cd "$root" && find . -type f -iname '*.pdf' | LC_ALL=C sort | sed "s|^\./|$root/|") >>"$list"
done

convert_all() {
  local exe=$1 out=$2
  rm -rf "$out"
  mkdir -p "$out"
  # One output folder per input, named after its path; the exit status of
  # each run is kept beside the files.
  tr '\n' '\0' <"$list" | xargs -0 -P "$jobs" -I{} bash -c '
    f=$1; exe=$2; out=$3; t=$4
    name=$(printf "%s" "$f" | sed "s|/|__|g")
    mkdir -p "$out/$name"
    set +e
    timeout "$t" "$exe" --flatten off --nothumbs -o "$out/$name" "$f" >"$out/$name.log" 2>&1
    echo $? >"$out/$name.status"
  ' _ {} "$exe" "$out" "$timeout_s"
}

if [ "${REUSE_BEFORE:-0}" != 1 ] || [ ! -d "$work/before" ]; then
  convert_all "$before" "$work/before"
fi
convert_all "$after" "$work/after"
n=$(wc -l <"$list")
# Each page and wrapper names the commit the program was built from.
for tree in "$work/before" "$work/after"; do
  grep -rlZ --include='*.svg' --include='*.xml' '(build [0-9a-z]*)' "$tree" |
    xargs -0 -r sed -i 's/(build [0-9a-z]*)/(build -)/' || true
done
# The logs may name the output folder, which differs between the runs.
if diff -r -q -x '*.log' "$work/before" "$work/after"; then
  echo "same output for all $n files ($work)"
  exit 0
fi
echo "outputs differ ($work)" >&2
exit 1
