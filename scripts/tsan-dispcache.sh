#!/usr/bin/env bash
# The display-list cache under ThreadSanitizer. Its parse threads read the
# whole object layer (lazy loading, streams, fonts) while the reader's
# thread reads the same document, so the library is built with
# -fsanitize=thread as a whole (outside the main build) and the cache's
# tests run on it: pages parsed while the main thread loads objects, stops
# during a parse, the write lock held elsewhere, two content readers of one
# fresh document on two threads, and every corpus page.
# Usage: scripts/tsan-dispcache.sh [build-dir]   (default build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-tsan}
# GCC's TSan warns about atomic_thread_fence in Boost.Asio: not an error here.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON -DZEL_SANITIZERS=thread \
  -DZEL_WERROR=OFF >/dev/null
cmake --build "$BUILD" -j"${JOBS:-6}" --target test_dispcache
export ZEL_CORPUS_DIR=${ZEL_CORPUS_DIR:-$(cd .. && pwd)/shared/corpus}
TSAN_OPTIONS=halt_on_error=1 "$BUILD/tests/PDF/DispCache/test_dispcache" --gtest_repeat=10 \
  --gtest_filter='DispCacheTest.*:DispListBuilderTest.*:SharedDocumentReadTest.*'
TSAN_OPTIONS=halt_on_error=1 "$BUILD/tests/PDF/DispCache/test_dispcache" --gtest_filter='SameElementsTest.*'
