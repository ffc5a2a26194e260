#!/usr/bin/env bash
# Converts every PDF of the shared corpus and the long PDF manuals found
# under /usr/share/doc with two dravik programs and compares the two output
# trees byte for byte. Prints each file that differs or exists on one side
# only, and each document whose exit status differs; exits 1 on any
# difference. The build id in the generator comment of each page is not
# compared.
#
# Usage: bench/same_output.sh A_BIN B_BIN [PDF or folder ...]
#   (default inputs: the corpus and the manuals)
# Environment: CORPUS (the corpus folder), JOBS (parallel documents,
#   default 4), NOXMLDOC=1 (no XML wrapper documents), KEEP=1 (keep the
#   output trees), TIMEOUT (seconds per document and program, default 600),
#   DOC_MIN_KB (smallest manual taken, uncompressed, default 300), FLAGS
#   (further dravik options for both programs, e.g. "-f --nounicode"),
#   BASE (the options every run starts with, default "--flatten off
#   --nothumbs"; BASE="" compares the defaults: flattened backgrounds and
#   thumbnails too).
set -euo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,/^set -e/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'
  exit 2
fi
A_BIN=$(realpath "$1")
B_BIN=$(realpath "$2")
shift 2
for bin in "$A_BIN" "$B_BIN"; do
  [ -x "$bin" ] || { echo "not a program: $bin" >&2; exit 2; }
done

HERE=$(cd "$(dirname "$0")" && pwd)
if [ -z "${CORPUS:-}" ]; then
  # The corpus sits beside the repository, or beside the folder of worktrees.
  for c in "$HERE/../../shared/corpus" "$HERE/../../../shared/corpus"; do
    [ -d "$c" ] && CORPUS=$(realpath "$c") && break
  done
fi
JOBS=${JOBS:-4}
TIMEOUT=${TIMEOUT:-600}
DOC_MIN_KB=${DOC_MIN_KB:-300}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/same-output.XXXXXX")
cleanup() { [ "${KEEP:-0}" = 1 ] && echo "output kept in $WORK" || rm -rf "$WORK"; }
trap cleanup EXIT

# The list of documents: name in the output tree, then path.
LIST="$WORK/list.tsv"
: >"$LIST"
add_tree() {  # folder, label
  find "$1" -type f -iname '*.pdf' | LC_ALL=C sort | while read -r f; do
    printf '%s/%s\t%s\n' "$2" "${f#"$1"/}" "$f" >>"$LIST"
  done
}
if [ $# -gt 0 ]; then
  for item in "$@"; do
    if [ -d "$item" ]; then add_tree "$(realpath "$item")" "$(basename "$item")"; else
      printf 'args/%s\t%s\n' "$(basename "$item")" "$(realpath "$item")" >>"$LIST"; fi
  done
else
  [ -n "${CORPUS:-}" ] || { echo "no corpus folder: set CORPUS" >&2; exit 2; }
  add_tree "$CORPUS" corpus
  # Manuals of installed packages, most of them gzip-compressed.
  mkdir -p "$WORK/doc"
  while read -r f; do
    name=$(basename "${f%.gz}")
    target="$WORK/doc/$(basename "$(dirname "$f")")__$name"
    case "$f" in *.gz) gzip -dc "$f" >"$target" ;; *) cp "$f" "$target" ;; esac
    if [ "$(stat -c %s "$target")" -lt $((DOC_MIN_KB * 1024)) ]; then rm -f "$target"; else
      printf 'doc/%s\t%s\n' "$(basename "$target")" "$target" >>"$LIST"; fi
  done < <(find /usr/share/doc \( -iname '*.pdf' -o -iname '*.pdf.gz' \) -type f 2>/dev/null | LC_ALL=C sort)
fi
echo "documents: $(wc -l <"$LIST") (corpus: ${CORPUS:-none}); A=$A_BIN B=$B_BIN${FLAGS:+; options: $FLAGS}"

# One document with both programs, one after the other into the same
# folder (so that paths written into the output are the same), each result
# then moved aside with its exit status.
convert_pair() {  # name path
  local out="$WORK/run/$1"
  # shellcheck disable=SC2206  # the options are split at blanks on purpose
  local flags=(${BASE---flatten off --nothumbs} --noprompt)
  [ "${NOXMLDOC:-0}" = 1 ] && flags+=(--noxmldoc)
  # shellcheck disable=SC2206  # the options are split at blanks on purpose
  [ -n "${FLAGS:-}" ] && flags+=(${FLAGS})
  for side in A B; do
    local bin=$A_BIN
    [ "$side" = B ] && bin=$B_BIN
    mkdir -p "$out" "$(dirname "$WORK/$side/$1")"
    local status=0
    (cd "$out" && timeout "$TIMEOUT" "$bin" "${flags[@]}" -o "$out" "$2" >/dev/null 2>&1) || status=$?
    mv "$out" "$WORK/$side/$1"
    printf '%s\t%s\n' "$1" "$status" >"$WORK/$side/$1.status"
  done
}
export -f convert_pair
export WORK TIMEOUT NOXMLDOC FLAGS A_BIN B_BIN BASE

start=$(date +%s)
tr '\t' '\n' <"$LIST" | xargs -d '\n' -n 2 -P "$JOBS" bash -c 'convert_pair "$0" "$1"'
echo "converted in $(( $(date +%s) - start )) s"

# Compare: the set of files, their bytes, the exit statuses.
same_but_build() {
  LC_ALL=C cmp -s <(LC_ALL=C sed -E 's/\(build [0-9a-f]{4,40}\)/(build)/g' "$1") \
                  <(LC_ALL=C sed -E 's/\(build [0-9a-f]{4,40}\)/(build)/g' "$2")
}
differ=0
files=0
while IFS=$'\t' read -r name _; do
  sa=$(cut -f2 "$WORK/A/$name.status")
  sb=$(cut -f2 "$WORK/B/$name.status")
  if [ "$sa" != "$sb" ]; then
    echo "exit status differs: $name (A $sa, B $sb)"
    differ=$((differ + 1))
  fi
  files=$((files + $(find "$WORK/A/$name" -type f | wc -l)))
  while read -r line; do
    case "$line" in
      "Files "*" differ")
        pair=${line#Files }
        pair=${pair% differ}
        a=${pair%% and "$WORK"/B/*}
        b=$WORK/B/${pair#* and "$WORK"/B/}
        # The generator comment names the build; the rest must be the same.
        same_but_build "$a" "$b" && continue
        echo "  differs: ${a#"$WORK"/A/}" ;;
      *) echo "  ${line//"$WORK"\//}" ;;
    esac
    differ=$((differ + 1))
  done < <(diff -rq "$WORK/A/$name" "$WORK/B/$name")
done <"$LIST"

bytes=$(du -sb "$WORK/A" | cut -f1)
echo "compared $files output files ($((bytes / 1024 / 1024)) MiB) of $(wc -l <"$LIST") documents: $differ differences"
[ "$differ" = 0 ]
