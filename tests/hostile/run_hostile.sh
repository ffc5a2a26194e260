#!/usr/bin/env bash
# Converts every hostile fixture with dravik's default options (flattening
# and thumbnails on) under a time limit and an address-space limit, and
# checks each run separately:
#   time     the run ends within the time limit
#   memory   the run stays within the memory limit: under ulimit -v it must
#            not fail for memory; a sanitizer build (which reserves far more
#            address space than it uses) is measured by its peak resident size
#   crash    no signal and no sanitizer report
#   xml      every SVG and XML file written passes xmllint --noout (no --huge)
#   outside  nothing is written through links planted in the output folder
#   pages    every page of the document is written (a bad object loses only
#            itself)
#   exit     the status is 0 when every page was written, 2 when an input or
#            a page failed
#
# Fixtures: those made by make_hostile.py (see there to add one), and any
# small PDF dropped into tests/data/hostile/ (a file NAME.pages beside it
# holding a number gives its page count; without one the pages check is
# passed over and the exit check only asks for 0 or 2).
#
# Every check decides the result; HOSTILE_ENFORCE may list the ones that do
# (for example "time memory crash xml"), the others are then only reported.
#
# Usage: run_hostile.sh [-d DRAVIK] [-w WORKDIR] [-t SECONDS] [-m MIB] [-x OPTIONS] [NAME...]
#   DRAVIK defaults to build-release/tool/dravik, else build-test/tool/dravik;
#   OPTIONS are added to every run (for example "--flatten off --nothumbs");
#   NAME picks fixtures of make_hostile.py. A sanitizer build is found by its
#   libraries; HOSTILE_SANITIZED=1 names one linked statically.
# Exit status: 0 when every enforced check passed, 1 otherwise.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
dravik="${DRAVIK:-}"
work=""
time_limit=60
memory_mib=4096
extra=()
names=()

while [ $# -gt 0 ]; do
  case "$1" in
    -d) dravik="$2"; shift 2 ;;
    -w) work="$2"; shift 2 ;;
    -t) time_limit="$2"; shift 2 ;;
    -m) memory_mib="$2"; shift 2 ;;
    -x) read -r -a extra <<< "$2"; shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) names+=("$1"); shift ;;
  esac
done

if [ -z "$dravik" ]; then
  for candidate in "$root/build-release/tool/dravik" "$root/build-test/tool/dravik"; do
    if [ -x "$candidate" ]; then dravik="$candidate"; break; fi
  done
fi
if [ -z "$dravik" ] || [ ! -x "$dravik" ]; then
  echo "run_hostile: no dravik program (give -d PATH)" >&2
  exit 1
fi
for tool in python3 xmllint timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run_hostile: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
time_tool=""
[ -x /usr/bin/time ] && time_tool=/usr/bin/time

enforce="${HOSTILE_ENFORCE:-all}"
[ "$enforce" = "all" ] && enforce="time memory crash xml outside pages exit"
is_enforced() { case " $enforce " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }

if [ -z "$work" ]; then work="$(mktemp -d "${TMPDIR:-/tmp}/hostile.XXXXXX")"; fi
rm -rf "$work/fixtures" "$work/out" "$work/outside"
mkdir -p "$work/fixtures" "$work/out" "$work/outside"
untouched="$work/untouched"
printf 'untouched\n' > "$untouched"

# Fixtures and their page counts.
if ! python3 "$here/make_hostile.py" "$work/fixtures" "${names[@]}"; then
  echo "run_hostile: the fixtures could not be made" >&2
  exit 1
fi
declare -A pages
while IFS=$'\t' read -r file count _; do pages["$file"]="$count"; done < "$work/fixtures/manifest.tsv"
if [ ${#names[@]} -eq 0 ] && [ -d "$root/tests/data/hostile" ]; then
  for f in "$root/tests/data/hostile"/*.pdf; do
    [ -e "$f" ] || continue
    cp "$f" "$work/fixtures/"
    side="${f%.pdf}.pages"
    if [ -f "$side" ]; then pages["$(basename "$f")"]="$(head -n 1 "$side" | tr -dc '0-9')"; fi
  done
fi

# A sanitizer build reserves terabytes of address space: ulimit -v would
# stop it before it starts, so its peak resident size is measured instead.
# (The libraries are listed first: grep -q ending the pipe early would fail
# it under pipefail.)
# HOSTILE_SANITIZED=1 says so for a program whose sanitizer is linked in
# statically.
sanitized="${HOSTILE_SANITIZED:-0}"
libraries="$(ldd "$dravik" 2>/dev/null || true)"
case "$libraries" in *libasan*|*libtsan*|*libmsan*) sanitized=1 ;; esac
memory_kib=$((memory_mib * 1024))

declare -A failed_count
checks="time memory crash xml outside pages exit"
for c in $checks; do failed_count[$c]=0; done
total=0

report() {  # check name, fixture, PASS/FAIL, detail
  local mark="$3"
  if [ "$3" = "FAIL" ]; then
    failed_count[$1]=$((failed_count[$1] + 1))
    is_enforced "$1" || mark="fail (not enforced)"
  fi
  printf '  %-8s %-20s %s\n' "$1" "$mark" "$4"
}

# Links planted in an output folder at the names the converter writes, each
# pointing at a file outside that must stay as it is.
plant_links() {  # folder, prefix, page count
  local dir="$1" prefix="$2" n="$3" name
  local targets=("$prefix.svg" "$prefix.css" "$prefix.xml" "${prefix}_fnt0.otf" "${prefix}_fnt0.svg")
  targets+=("${prefix}_thumb.jpg")
  for ((i = 1; i <= n; i++)); do targets+=("${prefix}_$i.svg" "${prefix}_${i}_thumb.jpg"); done
  for name in "${targets[@]}"; do
    for link in "$name" "$name.part"; do
      local victim="$work/outside/$(basename "$dir")__$link"
      cp "$untouched" "$victim"
      ln -s "$victim" "$dir/$link"
    done
  done
}

for pdf in "$work/fixtures"/*.pdf; do
  base="$(basename "$pdf")"
  name="${base%.pdf}"
  expected="${pages[$base]:-}"
  out="$work/out/$name"
  mkdir -p "$out"
  plant_links "$out" "$name" "${expected:-8}"
  total=$((total + 1))

  log="$out.log"
  stats="$out.stats"
  start=$(date +%s.%N)
  (
    [ $sanitized -eq 0 ] && ulimit -v "$memory_kib"
    if [ -n "$time_tool" ]; then
      exec "$time_tool" -o "$stats" -f '%M' timeout -k 5 "$time_limit" \
        "$dravik" "${extra[@]}" --noprompt -o "$out" "$pdf"
    else
      exec timeout -k 5 "$time_limit" "$dravik" "${extra[@]}" --noprompt -o "$out" "$pdf"
    fi
  ) > "$log" 2>&1
  rc=$?
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  peak_kib=$(tail -n 1 "$stats" 2>/dev/null | tr -dc '0-9')
  [ -n "$peak_kib" ] || peak_kib=0
  echo "$name: status $rc, ${seconds} s, peak $((peak_kib / 1024)) MiB"

  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    report time "$name" FAIL "still running after ${time_limit} s"
  else
    report time "$name" PASS "${seconds} s"
  fi

  if grep -q -E 'ReserveShadowMemoryRange|Shadow memory range' "$log"; then
    report memory "$name" FAIL "a sanitizer build cannot start under ulimit -v (set HOSTILE_SANITIZED=1)"
  elif grep -q -E 'bad_alloc|[Oo]ut of memory|allocation-size-too-big|requested allocation size' "$log"; then
    report memory "$name" FAIL "ran out of memory"
  elif [ $sanitized -eq 1 ] && [ "$peak_kib" -gt "$memory_kib" ]; then
    report memory "$name" FAIL "peak $((peak_kib / 1024)) MiB over ${memory_mib} MiB"
  else
    report memory "$name" PASS "peak $((peak_kib / 1024)) MiB"
  fi

  if grep -q -E '^(==[0-9]+==)?ERROR: (Address|Leak|Thread|Memory|UndefinedBehavior)Sanitizer|runtime error:' "$log"; then
    report crash "$name" FAIL "sanitizer report (see $log)"
  elif [ $rc -ge 128 ] && [ $rc -ne 137 ]; then
    report crash "$name" FAIL "ended by signal $((rc - 128))"
  else
    report crash "$name" PASS ""
  fi

  bad_xml=""
  written=0
  for f in "$out"/*.svg "$out"/*.xml "$out"/*.svgz; do
    [ -f "$f" ] || continue
    if cmp -s "$f" "$untouched"; then continue; fi
    written=$((written + 1))
    case "$f" in
      *.svgz) gzip -dc "$f" | xmllint --noout --nonet - 2>> "$out.xmllint" || bad_xml="$bad_xml $(basename "$f")" ;;
      *) xmllint --noout --nonet "$f" 2>> "$out.xmllint" || bad_xml="$bad_xml $(basename "$f")" ;;
    esac
  done
  if [ -n "$bad_xml" ]; then
    report xml "$name" FAIL "not well-formed:$bad_xml"
  else
    report xml "$name" PASS "$written files"
  fi

  touched=""
  for victim in "$work/outside/${name}__"*; do
    cmp -s "$victim" "$untouched" || touched="$touched $(basename "$victim" | sed "s/^${name}__//")"
  done
  if [ -n "$touched" ]; then
    report outside "$name" FAIL "written through links:$touched"
  else
    report outside "$name" PASS ""
  fi

  # Pages written: a single-page document is NAME.svg, others NAME_N.svg.
  svgs=0
  for f in "$out/$name".svg "$out/$name".svgz "$out/$name"_[0-9]*.svg "$out/$name"_[0-9]*.svgz; do
    [ -f "$f" ] || continue
    rest="$(basename "$f")"
    rest="${rest#"$name"}"
    [[ "$rest" =~ ^(_[0-9]+)?\.svgz?$ ]] || continue
    cmp -s "$f" "$untouched" && continue
    svgs=$((svgs + 1))
  done
  if [ -n "$expected" ]; then
    if [ "$svgs" -ge "$expected" ]; then
      report pages "$name" PASS "$svgs of $expected"
      want=0
    else
      report pages "$name" FAIL "$svgs of $expected written"
      want=2
    fi
    if [ $rc -eq $want ]; then
      report exit "$name" PASS "status $rc"
    else
      report exit "$name" FAIL "status $rc (expected $want)"
    fi
  else
    report pages "$name" PASS "$svgs (count not known)"
    if [ $rc -eq 0 ] || [ $rc -eq 2 ]; then
      report exit "$name" PASS "status $rc"
    else
      report exit "$name" FAIL "status $rc"
    fi
  fi
done

echo
echo "Summary of $total fixtures ($dravik, options: ${extra[*]:-the defaults}$([ $sanitized -eq 1 ] && echo ', sanitizer build: memory by peak resident size'))"
result=0
for c in $checks; do
  n=${failed_count[$c]}
  if is_enforced "$c"; then state="enforced"; else state="not enforced"; fi
  if [ "$n" -eq 0 ]; then
    printf '  %-8s PASS  (%s)\n' "$c" "$state"
  else
    printf '  %-8s FAIL  %d of %d (%s)\n' "$c" "$n" "$total" "$state"
    is_enforced "$c" && result=1
  fi
done
echo "Work folder: $work"
exit $result
