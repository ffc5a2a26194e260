#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test; then, as root, builds the
# 32-bit (i386) Release program in its kept i386 root and runs its tests
# there (scripts/i386.sh; ZEL_I386=0 leaves that step out).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-test}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
status=0
(cd "$BUILD_DIR" && ctest -j"$(nproc)" --output-on-failure "$@") || status=$?

if [ "${ZEL_I386:-1}" != 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    # The 64-bit build cannot show size_t and pointer-width faults, so the
    # same sources are built and tested as i386 too.
    JOBS=${JOBS:-$(nproc)} bash scripts/i386.sh root release || status=1
  else
    echo "note: the i386 build and tests need root; left out (ZEL_I386=0 silences this)" >&2
  fi
fi
exit "$status"
