#!/usr/bin/env bash
# Saves every corpus file (MANIFEST.tsv) four ways with bench/save_pdf
# (classic table, object streams, linearized with tables, linearized with
# object streams) into a folder under /tmp and compares qpdf --check's
# warnings on each save with those on the original; the linearized saves
# also go through qpdf --check-linearization. Encrypted files are opened
# with the password the manifest names (user, else owner; "(empty)" is the
# empty one) and keep their encryption; those whose password is unknown
# are counted apart, as are originals qpdf cannot read at all (nothing to
# compare with). A warning counts as new when its text, with the file
# name, offsets, numbers and the object stream an object sits in taken
# out, is not among the original's. Prints one line per problem and a
# count per form.
# Usage: bench/save_check.sh [corpus-dir]   (SAVE_PDF=path picks the program)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
CORPUS=${1:-../shared/corpus}
[ -d "$CORPUS" ] || CORPUS=/work/shared/corpus
SAVE_PDF=${SAVE_PDF:-}
if [ -z "$SAVE_PDF" ]; then
  BUILD_DIR=${BUILD_DIR:-build-release}
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_BENCH=ON >/dev/null
  cmake --build "$BUILD_DIR" -j"${JOBS:-5}" --target save_pdf >/dev/null
  SAVE_PDF="$BUILD_DIR/bench/save_pdf"
fi
command -v qpdf >/dev/null || { echo "qpdf is needed" >&2; exit 2; }
OUT=$(mktemp -d /tmp/save_check.XXXXXX)
trap 'rm -rf "$OUT"' EXIT

# qpdf's warnings on a file, one per line, without what differs between
# copies of a document (its name, offsets, object numbers, the object
# stream holding an object). Fatal messages count too.
warnings() {
  qpdf --password="$2" --check "$1" 2>&1 | grep -E '^(WARNING|ERROR)|^qpdf: ' | grep -v '^qpdf: operation succeeded' |
    sed -e "s|$1||g" -e 's/ object stream [0-9][0-9]*,/,/' -e 's/[0-9][0-9]*/N/g' | sort -u
}

# The password a manifest row names, or the word "unknown".
password_of() {
  case "$1" in
    no) printf '' ;;
    *"user pw: (empty)"*) printf '' ;;
    *"user pw: "*) sed -E 's/.*user pw: ([^;]*).*/\1/' <<<"$1" | tr -d '\n' ;;
    *"owner pw: "*) sed -E 's/.*owner pw: ([^;(]*[^ ;(]).*/\1/' <<<"$1" | tr -d '\n' ;;
    *) printf 'unknown' ;;
  esac
}

FILES=()
declare -A PW=()
unknown=()
unreadable=()
while IFS=$'\t' read -r file _ _ _ _ enc _; do
  pw=$(password_of "$enc")
  if [ "$pw" = unknown ]; then
    unknown+=("$file")
    continue
  fi
  FILES+=("$file")
  PW[$file]=$pw
done < <(tail -n +2 "$CORPUS/MANIFEST.tsv")
encrypted=$(awk -F'\t' 'NR > 1 && $6 != "no"' "$CORPUS/MANIFEST.tsv" | wc -l)

FORMS=(classic streams lin-tables lin-streams)
declare -A FLAG=([classic]=--classic [streams]="" [lin-tables]=--linearize-tables [lin-streams]=--linearize)
declare -A SAVED=() NEW=() LINBAD=() FAILED=()
for form in "${FORMS[@]}"; do SAVED[$form]=0; NEW[$form]=0; LINBAD[$form]=0; FAILED[$form]=0; done
clean_files=0

for f in "${FILES[@]}"; do
  key=${f//\//_}
  pw=${PW[$f]}
  if ! grep -q '^PDF Version' <<<"$(qpdf --password="$pw" --check "$CORPUS/$f" 2>/dev/null)"; then
    unreadable+=("$f")
    continue
  fi
  warnings "$CORPUS/$f" "$pw" >"$OUT/orig.txt"
  file_clean=1
  for form in "${FORMS[@]}"; do
    target="$OUT/$key.$form.pdf"
    # shellcheck disable=SC2086
    if ! result=$("$SAVE_PDF" --password "$pw" ${FLAG[$form]} "$CORPUS/$f" "$target" 2>&1); then
      FAILED[$form]=$((FAILED[$form] + 1))
      file_clean=0
      echo "$form: not saved: $f: ${result#failed "$CORPUS/$f": }"
      continue
    fi
    SAVED[$form]=$((SAVED[$form] + 1))
    fresh=$(warnings "$target" "$pw" | comm -23 - "$OUT/orig.txt")
    if [ -n "$fresh" ]; then
      NEW[$form]=$((NEW[$form] + 1))
      file_clean=0
      echo "$form: new qpdf --check warnings: $f"
      echo "$fresh" | head -5 | sed 's/^/    /'
    fi
    if [[ $form == lin-* ]]; then
      report=$(qpdf --password="$pw" --check-linearization "$target" 2>&1)
      status=$?
      if [ $status -ne 0 ] || [ "$report" != "$target: no linearization errors" ]; then
        LINBAD[$form]=$((LINBAD[$form] + 1))
        file_clean=0
        echo "$form: --check-linearization not clean: $f"
        echo "$report" | grep -v 'no linearization errors' | head -5 | sed "s|$target||; s/^/    /"
      fi
    fi
    rm -f "$target"
  done
  clean_files=$((clean_files + file_clean))
done

echo "files: ${#FILES[@]} checked ($encrypted encrypted, of which ${#unknown[@]} with an unknown password are left out: ${unknown[*]})"
echo "left out, qpdf cannot read the original: ${#unreadable[@]} (${unreadable[*]})"
echo "clean in every form: $clean_files of $((${#FILES[@]} - ${#unreadable[@]}))"
for form in "${FORMS[@]}"; do
  line="$form: ${SAVED[$form]} saved, ${FAILED[$form]} not saved, ${NEW[$form]} with new qpdf --check warnings"
  [[ $form == lin-* ]] && line+=", ${LINBAD[$form]} not clean under --check-linearization"
  echo "$line"
done
