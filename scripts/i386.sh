#!/usr/bin/env bash
# Builds and tests dravik as a 32-bit (i386) program: makes (once) a Debian 12
# i386 root with debootstrap, installs in it the packages that
# scripts/install-deps.sh lists, builds the sources there (Release; Debug
# with UndefinedBehaviorSanitizer; Debug with AddressSanitizer as well) and
# runs every test, then converts the first three pages of every unencrypted
# corpus file with the 64-bit and the 32-bit dravik and compares the SVG
# files byte for byte (the build id of the generator comment aside).
#
# Usage: sudo bash scripts/i386.sh [STEP ...]
#   steps: root release ubsan asan compare (default: all, in that order)
# Environment: I386_ROOT (the i386 root, kept between runs; default
#   /var/cache/dravik/i386-root), MIRROR and SECURITY_MIRROR (default: the
#   host's apt sources), JOBS (build and test jobs, default 6), CORPUS (the
#   corpus folder), KEEP=1 (keep the compared output trees).
# Needs root: debootstrap, mount and chroot.
set -euo pipefail

REPO=$(cd "$(dirname "$0")/.." && pwd)
ROOT=${I386_ROOT:-/var/cache/dravik/i386-root}
JOBS=${JOBS:-6}
STEPS=("$@")
[ ${#STEPS[@]} -gt 0 ] || STEPS=(root release ubsan asan compare)

if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,/^set -e/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'
  exit 0
fi
[ "$(id -u)" = 0 ] || { echo "i386.sh needs root (debootstrap, mount, chroot)" >&2; exit 2; }

want() { local s; for s in "${STEPS[@]}"; do [ "$s" = "$1" ] && return 0; done; return 1; }
stamp() { echo "== $(date -u +%H:%M:%S) $*"; }
T0=$(date +%s)

# The host's Debian mirrors, so that both builds get the same package versions.
host_uri() {  # suite-pattern
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && cat "$f" && echo
  done |
    awk -v pat="$1" '
      /^deb / && $3 ~ pat { print $2; exit }
      /^URIs:/ { uri = $2 }
      /^Suites:/ && uri != "" { for (i = 2; i <= NF; i++) if ($i ~ pat) { print uri; exit } }
      /^$/ { uri = "" }' || true
}
MIRROR=${MIRROR:-$(host_uri '^bookworm$')}
MIRROR=${MIRROR:-http://deb.debian.org/debian}
SECURITY_MIRROR=${SECURITY_MIRROR:-$(host_uri '^bookworm-security$')}
SECURITY_MIRROR=${SECURITY_MIRROR:-http://deb.debian.org/debian-security}

# The shared folder beside the repository or beside its worktree folder.
if [ -z "${CORPUS:-}" ]; then
  for c in "$REPO/../shared/corpus" "$REPO/../../shared/corpus"; do
    [ -d "$c" ] && CORPUS=$(realpath "$c") && break
  done
fi

MOUNTS=()
cleanup() {
  local i
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do
    umount "${MOUNTS[i]}" 2>/dev/null || umount -l "${MOUNTS[i]}" 2>/dev/null || true
  done
  MOUNTS=()
}
trap cleanup EXIT
trap 'exit 130' INT TERM
bind() {  # source target [ro]
  mkdir -p "$2"
  mount --bind "$1" "$2"
  MOUNTS+=("$2")
  [ "${3:-}" = ro ] && mount -o remount,bind,ro "$2"
  return 0
}
in_root() {  # command line, run by bash inside the root
  chroot "$ROOT" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root \
    LANG=C.UTF-8 CCACHE_DIR=/var/cache/ccache CCACHE_BASEDIR="$REPO" bash -euo pipefail -c "$1"
}
root_ok() {
  [ -f "$ROOT/.dravik-i386" ] && [ -x "$ROOT/usr/bin/dpkg" ] &&
    [ "$(chroot "$ROOT" dpkg --print-architecture 2>/dev/null)" = i386 ]
}

# --- the root: debootstrap once, then the package list of install-deps.sh
if want root || ! root_ok; then
  if ! root_ok; then
    stamp "making the i386 root in $ROOT from $MIRROR"
    command -v debootstrap >/dev/null || {
      apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null; }
    rm -rf "$ROOT"
    mkdir -p "$ROOT"
    debootstrap --arch=i386 --variant=minbase bookworm "$ROOT" "$MIRROR" >"$ROOT.debootstrap.log" 2>&1 ||
      { tail -20 "$ROOT.debootstrap.log" >&2; exit 1; }
    cat >"$ROOT/etc/apt/sources.list" <<EOF
deb $MIRROR bookworm main
deb $MIRROR bookworm-updates main
deb $SECURITY_MIRROR bookworm-security main
EOF
    touch "$ROOT/.dravik-i386"
  fi
  cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
  # The network tests reach their servers on loopback by the name localhost.
  [ -s "$ROOT/etc/hosts" ] || printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$ROOT/etc/hosts"
  mapfile -t PACKAGES < <(bash "$REPO/scripts/install-deps.sh" --list)
  # file: the check that the built program is 32-bit.
  PACKAGES+=(file)
  # The host's font packages too: a font a PDF names but does not embed is
  # replaced by an installed face, so both programs must see the same faces
  # for their output to be compared.
  mapfile -t -O "${#PACKAGES[@]}" PACKAGES < <(dpkg-query -W -f='${Status} ${Package}\n' 'fonts-*' 2>/dev/null |
    awk '$1 == "install" && $3 == "installed" { print $4 }')
  bind /proc "$ROOT/proc"
  bind /dev "$ROOT/dev"
  bind /dev/pts "$ROOT/dev/pts"
  missing=$(in_root "for p in ${PACKAGES[*]}; do dpkg-query -W -f='\${Status}' \$p 2>/dev/null | grep -q 'install ok installed' || echo \$p; done")
  if [ -n "$missing" ]; then
    stamp "installing in the root: $(echo $missing | wc -w) packages"
    in_root "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $(echo $missing) >/dev/null"
  fi
  cleanup
fi

# The repository and the shared folder appear in the root at their own paths,
# so that test data paths and the compared output are the same on both sides.
bind /proc "$ROOT/proc"
bind /dev "$ROOT/dev"
bind /dev/pts "$ROOT/dev/pts"
bind "$REPO" "$ROOT$REPO"
if [ -n "${CORPUS:-}" ]; then
  bind "$CORPUS" "$ROOT$CORPUS" ro
  # The tests look for it beside the repository.
  TEST_CORPUS=$(dirname "$REPO")/shared/corpus
  [ "$TEST_CORPUS" = "$CORPUS" ] || bind "$CORPUS" "$ROOT$TEST_CORPUS" ro
fi

FAILED=()
build_and_test() {  # name, cmake options
  local name=$1
  shift
  local dir=/build/$name
  stamp "i386 $name: configure and build"
  # A build folder made from another checkout (CI clones anew each run) is
  # started again; the compiler cache keeps that cheap.
  local cache=$ROOT$dir/CMakeCache.txt
  if [ -f "$cache" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$REPO" "$cache"; then
    rm -rf "${ROOT:?}$dir"
  fi
  local t=$(date +%s)
  if ! in_root "cmake -S '$REPO' -B $dir -G Ninja $* && cmake --build $dir -j$JOBS" >"$ROOT/build/$name-build.log" 2>&1; then
    grep -E -A5 'error|Error' "$ROOT/build/$name-build.log" | head -40 >&2
    echo "i386 $name: build failed (log: $ROOT/build/$name-build.log)" >&2
    FAILED+=("$name build")
    return 0
  fi
  echo "   built in $(( $(date +%s) - t )) s: $(in_root "file -b $dir/tool/dravik" | cut -d, -f1-2)"
  stamp "i386 $name: tests"
  t=$(date +%s)
  # Allocations past AddressSanitizer's 3 GB limit on i386 fail as they do
  # without it (the size tests expect the library's own exception).
  if in_root "cd $dir && UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=allocator_may_return_null=1 ctest -j$JOBS --output-on-failure" \
      >"$ROOT/build/$name-ctest.log" 2>&1; then
    echo "   $(grep 'tests passed' "$ROOT/build/$name-ctest.log") ($(( $(date +%s) - t )) s)"
  else
    FAILED+=("$name tests")
    grep -E 'tests passed|\(Failed\)|\(SEGFAULT\)|\(Subprocess aborted\)|\(Timeout\)|\*\*\*Exception' \
      "$ROOT/build/$name-ctest.log" | head -40
    echo "   log: $ROOT/build/$name-ctest.log"
  fi
}
mkdir -p "$ROOT/build"
want release && build_and_test release -DCMAKE_BUILD_TYPE=Release -DZEL_WERROR=ON
want ubsan && build_and_test ubsan -DZEL_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON -DZEL_SANITIZERS=undefined
want asan && build_and_test asan -DZEL_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON -DZEL_SANITIZERS=address,undefined

# --- the first three pages of every unencrypted corpus file, both programs
if want compare; then
  [ -n "${CORPUS:-}" ] || { echo "no corpus folder: set CORPUS" >&2; exit 2; }
  stamp "x86-64 release build for the comparison"
  HOST_BUILD=$REPO/build-release
  cmake -S "$REPO" -B "$HOST_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$HOST_BUILD" -j"$JOBS" --target dravik >/dev/null
  [ -x "$ROOT/build/release/tool/dravik" ] || { echo "no i386 release build" >&2; exit 1; }
  OUT=$(mktemp -d "$ROOT/tmp/compare.XXXXXX")
  OUT_IN=${OUT#"$ROOT"}
  stamp "converting pages 1-3 of the unencrypted corpus files into $OUT"
  differ=0
  files=0
  while IFS=$'\t' read -r file _ _ _ _ encrypted _; do
    [ "$file" = file ] || [ "$encrypted" != no ] && continue
    files=$((files + 1))
    flags="--flatten off --nothumbs --noprompt -a 1-3"
    mkdir -p "$OUT/64/$file" "$OUT/32/$file"
    s64=0
    s32=0
    # Each side writes into the same path name (run/), so that names written
    # into the pages are the same; the result is then moved aside.
    (mkdir -p "$OUT/run" && cd "$OUT/run" && "$HOST_BUILD/tool/dravik" $flags -o "$OUT/run" "$CORPUS/$file" >/dev/null 2>&1) || s64=$?
    rmdir "$OUT/64/$file" && mv "$OUT/run" "$OUT/64/$file"
    in_root "mkdir -p $OUT_IN/run && cd $OUT_IN/run && /build/release/tool/dravik $flags -o $OUT_IN/run '$CORPUS/$file' >/dev/null 2>&1" || s32=$?
    rmdir "$OUT/32/$file" && mv "$OUT/run" "$OUT/32/$file"
    [ "$s64" = "$s32" ] || { echo "exit status differs: $file (x86-64 $s64, i386 $s32)"; differ=$((differ + 1)); }
    while read -r rel; do
      a=$OUT/64/$file/$rel
      b=$OUT/32/$file/$rel
      if [ ! -f "$b" ]; then echo "only in x86-64: $file/$rel"; differ=$((differ + 1)); continue; fi
      LC_ALL=C cmp -s <(LC_ALL=C sed -E 's/\(build [0-9a-zA-Z]{4,40}\)/(build)/g' "$a") \
                      <(LC_ALL=C sed -E 's/\(build [0-9a-zA-Z]{4,40}\)/(build)/g' "$b") && continue
      echo "differs: $file/$rel"
      differ=$((differ + 1))
    done < <(cd "$OUT/64/$file" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    while read -r rel; do
      [ -f "$OUT/64/$file/$rel" ] || { echo "only in i386: $file/$rel"; differ=$((differ + 1)); }
    done < <(cd "$OUT/32/$file" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  done <"$CORPUS/MANIFEST.tsv"
  echo "   compared $files documents: $differ differences"
  [ "${KEEP:-0}" = 1 ] && echo "   output kept in $OUT" || rm -rf "$OUT"
  [ "$differ" = 0 ] || FAILED+=("compare")
fi

stamp "done in $(( $(date +%s) - T0 )) s"
if [ ${#FAILED[@]} -gt 0 ]; then
  echo "failed: ${FAILED[*]}" >&2
  exit 1
fi
