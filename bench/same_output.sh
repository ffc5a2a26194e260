#!/usr/bin/env bash
# Converts every PDF under the given folders (default: the shared corpus)
# with two dravik builds and compares the output trees byte for byte: a
# change that is meant to keep the output lists no difference here.
#
# Usage: same_output.sh OLD_DRAVIK NEW_DRAVIK WORK_DIR [PDF or folder ...]
# Extra options for both runs go in $DRAVIK_ARGS (default: no flattening,
# no thumbnails). Each run gets $TIMEOUT seconds per file (default 120).
# With KEEP_OLD=1 the old tree of an earlier run of the same inputs is
# reused, so one baseline serves several comparisons.
# Exit status: 0 when the trees are equal, 1 when they differ.
set -uo pipefail

if [ $# -lt 3 ]; then
  sed -n '2,10p' "$0" >&2
  exit 2
fi
OLD=$(realpath "$1")
NEW=$(realpath "$2")
WORK=$3
shift 3
HERE=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
  # The shared corpus beside the checkout (a worktree sits one level deeper).
  for corpus in "$HERE/../../shared/corpus" "$HERE/../../../shared/corpus"; do
    if [ -d "$corpus" ]; then set -- "$corpus"; break; fi
  done
fi
ARGS=${DRAVIK_ARGS:---flatten off --nothumbs}
LIMIT=${TIMEOUT:-120}

mkdir -p "$WORK"
LIST="$WORK/inputs.txt"
find "$@" -type f -iname '*.pdf' | sort >"$LIST"

convert_one() {
  local program=$1 dir=$2 pdf=$3
  rm -rf "$dir"
  mkdir -p "$dir"
  # shellcheck disable=SC2086
  timeout "$LIMIT" "$program" $ARGS --noprompt -o "$dir" "$pdf" 2>&1 | sed -e "s#$dir#OUT#g" -e 's/(build [^)]*)/(build)/g' >"$dir.log"
  echo "exit ${PIPESTATUS[0]}" >>"$dir.log"
  # The version text names the commit a build was configured at.
  find "$dir" -type f \( -name '*.svg' -o -name '*.xml' -o -name '*.css' \) \
    -exec sed -i -E 's/Version: ([^ ]*) \(build [^)]*\)/Version: \1 (build)/' {} +
}

convert_all() {
  local program=$1 out=$2
  rm -rf "$out"
  mkdir -p "$out"
  local n=0
  while IFS= read -r pdf; do
    n=$((n + 1))
    convert_one "$program" "$out/$n" "$pdf"
  done <"$LIST"
}

if [ "${KEEP_OLD:-0}" != 1 ] || [ ! -d "$WORK/old" ]; then
  convert_all "$OLD" "$WORK/old"
fi
convert_all "$NEW" "$WORK/new"

if diff -r -q "$WORK/old" "$WORK/new" >"$WORK/differences.txt"; then
  echo "same output for $(wc -l <"$LIST") files"
  exit 0
fi
# A file whose output can vary from run to run of one program (a font
# substitution racing the font-configuration start-up, say) is converted
# once more with both before it counts as a difference.
status=0
sed -E 's#.*/(old|new)/([0-9]+)[/.:].*#\2#' "$WORK/differences.txt" | sort -un >"$WORK/differing.txt"
while read -r n; do
  pdf=$(sed -n "${n}p" "$LIST")
  convert_one "$OLD" "$WORK/again/old/$n" "$pdf"
  convert_one "$NEW" "$WORK/again/new/$n" "$pdf"
  if diff -r -q "$WORK/again/old/$n" "$WORK/again/new/$n" >/dev/null &&
     diff -q "$WORK/again/old/$n.log" "$WORK/again/new/$n.log" >/dev/null; then
    echo "  (varies between runs, same on a second run: $pdf)"
  else
    echo "differs: $pdf"
    status=1
  fi
done <"$WORK/differing.txt"
[ $status -eq 0 ] && echo "same output for $(wc -l <"$LIST") files"
exit $status
