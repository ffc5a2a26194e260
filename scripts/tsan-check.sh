#!/usr/bin/env bash
# Builds the tests of the threaded pieces (undo blocks moving to disk on
# worker threads and the undo history over them, chunks of a download
# delivered on worker threads, the image slice pipelines on oneTBB workers)
# with ThreadSanitizer, outside the main build, and runs them.
# Usage: scripts/tsan-check.sh [build-dir]   (needs a configured build for
# the generated version file: build-test by default)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-test}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
common=(Common/Task.cpp Common/Exception.cpp Common/StringPrintf.cpp "$BUILD/generated/Version.cpp")
flags=(-std=c++20 -O1 -g -fsanitize=thread -I. -Itests -I"$BUILD/generated" -I/usr/include/stb)
g++ "${flags[@]}" tests/SDF/SnapshotBlockTest.cpp SDF/CompressedSnapshotList.cpp "${common[@]}" \
    -o "$OUT/snapshots" -lgtest -lgtest_main -lpthread
g++ "${flags[@]}" tests/SDF/SnapshotManagerTest.cpp SDF/SnapshotManager.cpp SDF/CompressedSnapshotList.cpp \
    "${common[@]}" -o "$OUT/undo_history" -lgtest -lgtest_main -lpthread
g++ "${flags[@]}" tests/SDF/DownloaderStressTest.cpp SDF/Downloader.cpp Filters/Filter.cpp "${common[@]}" \
    -o "$OUT/download" -lgtest -lgtest_main -lpthread
# The decode and slice runs with what they reach: the slice plan, the box
# sums, the level builder and the row routines (the slice converters, which
# need the colour spaces, are tested in the ordinary build).
slices=(PDF/Render/Images/ImageSliceRun.cpp PDF/Render/Images/ImagePipeline.cpp
        PDF/Render/Images/ImageSlicePipeline.cpp PDF/Render/Images/ImageRenderChoice.cpp PDF/Image/ImageLevels.cpp
        PDF/Render/Scanline/ImageRowOps.cpp PDF/Render/Scanline/RasterRoutines.cpp PDF/Render/RowPacking.cpp
        Filters/ImageHalfDownsample.cpp Filters/ReaderFilter.cpp Filters/FilterWriter.cpp Filters/ExtBufInputFilter.cpp
        Filters/BufFilter.cpp Filters/Filter.cpp Filters/FilterReader.cpp Common/TextHelpers.cpp
        Common/UnicodeTables.cpp Common/UnicodeTablesData.cpp Common/Matrix2D.cpp Common/Rect.cpp
        Common/RefCountedObject.cpp)
g++ "${flags[@]}" -msse2 tests/PDF/Render/ImageSlicePipelineTest.cpp "${slices[@]}" "${common[@]}" \
    -o "$OUT/image_slices" -lgtest -lgtest_main -ltbb -lpthread
g++ "${flags[@]}" -msse2 tests/PDF/Render/ImageSliceRunTest.cpp "${slices[@]}" "${common[@]}" \
    -o "$OUT/image_slice_run" -lgtest -lgtest_main -ltbb -lpthread
TSAN_OPTIONS=halt_on_error=1 "$OUT/snapshots"
TSAN_OPTIONS=halt_on_error=1 "$OUT/undo_history" --gtest_repeat=20
TSAN_OPTIONS=halt_on_error=1 "$OUT/download"
# oneTBB itself is not instrumented: scripts/tsan-tbb.supp says what is left out.
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan-tbb.supp" "$OUT/image_slices"
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan-tbb.supp" "$OUT/image_slice_run" --gtest_repeat=20
