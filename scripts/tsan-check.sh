#!/usr/bin/env bash
# Builds the tests of the threaded pieces (undo blocks moving to disk on
# worker threads and the undo history over them, chunks of a download
# delivered on worker threads, the image slice pipelines on oneTBB workers)
# with ThreadSanitizer, outside the main build, and runs them.
# Usage: scripts/tsan-check.sh [build-dir]   (needs a configured build for
# the generated version file: build-test by default)
# Each source is compiled once (two at a time) and shared by the binaries
# that link it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-test}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
flags=(-std=c++20 -O1 -g -fsanitize=thread -msse2 -I. -Itests -I"$BUILD/generated" -I/usr/include/stb)
libs=(-lgtest -lgtest_main -ltbb -lboost_filesystem -lxxhash -lpthread)

# The core every binary needs: exceptions, tasks, strings and Unicode,
# buffers, files and the filter chain (the undo blocks spill to disk
# through a disk-backed filter store).
core=(Common/Task.cpp Common/Exception.cpp Common/StringPrintf.cpp "$BUILD/generated/Version.cpp"
      Common/AlignedBuffer.cpp Common/RefCountedObject.cpp Common/StringRef.cpp Common/StringStream.cpp
      Common/StringHelpers.cpp Common/StartupTables.cpp Common/TextHelpers.cpp Common/UString.cpp
      Common/Utf8.cpp Common/UnicodeUtils.cpp Common/UnicodeTables.cpp Common/UnicodeTablesData.cpp
      Common/FileSystem.cpp Common/FilePath.cpp Common/Matrix2D.cpp Common/Rect.cpp
      Filters/Filter.cpp Filters/BufFilter.cpp Filters/FilterReader.cpp Filters/FilterWriter.cpp
      Filters/ExtBufInputFilter.cpp Filters/ReaderFilter.cpp Filters/StdFile.cpp Filters/DiskFilterStorage.cpp)
snapshots=(SDF/CompressedSnapshotList.cpp)
# The decode and slice runs with what they reach: the slice plan, the box
# sums, the level builder and the row routines (the slice converters, which
# need the colour spaces, are tested in the ordinary build).
slices=(PDF/Render/Images/ImageSliceRun.cpp PDF/Render/Images/ImagePipeline.cpp
        PDF/Render/Images/ImageSlicePipeline.cpp PDF/Render/Images/ImageRenderChoice.cpp PDF/Image/ImageLevels.cpp
        PDF/Render/Scanline/ImageRowOps.cpp PDF/Render/Scanline/RasterRoutines.cpp PDF/Render/RowPacking.cpp
        Filters/ImageHalfDownsample.cpp scripts/tsan-no-image-records.cpp)
tests=(tests/SDF/SnapshotBlockTest.cpp tests/SDF/SnapshotManagerTest.cpp tests/SDF/DownloaderStressTest.cpp
       tests/PDF/Render/ImageSlicePipelineTest.cpp tests/PDF/Render/ImageSliceRunTest.cpp)

obj() { local o=${1//\//_}; echo "$OUT/${o%.cpp}.o"; }
for s in $(printf '%s\n' "${core[@]}" "${snapshots[@]}" SDF/SnapshotManager.cpp SDF/Downloader.cpp \
             "${slices[@]}" "${tests[@]}" | sort -u); do
  printf '%s\n%s\n' "$s" "$(obj "$s")"
done | xargs -P2 -n2 bash -c 'g++ '"${flags[*]}"' -c "$0" -o "$1"'
objs() { for s in "$@"; do obj "$s"; done; }
link() { local name=$1; shift; g++ -fsanitize=thread $(objs "$@" "${core[@]}") -o "$OUT/$name" "${libs[@]}"; }
link snapshots tests/SDF/SnapshotBlockTest.cpp "${snapshots[@]}"
link undo_history tests/SDF/SnapshotManagerTest.cpp SDF/SnapshotManager.cpp "${snapshots[@]}"
link download tests/SDF/DownloaderStressTest.cpp SDF/Downloader.cpp
link image_slices tests/PDF/Render/ImageSlicePipelineTest.cpp "${slices[@]}"
link image_slice_run tests/PDF/Render/ImageSliceRunTest.cpp "${slices[@]}"

TSAN_OPTIONS=halt_on_error=1 "$OUT/snapshots"
TSAN_OPTIONS=halt_on_error=1 "$OUT/undo_history" --gtest_repeat=20
TSAN_OPTIONS=halt_on_error=1 "$OUT/download"
# oneTBB itself is not instrumented: scripts/tsan-tbb.supp says what is left out.
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan-tbb.supp" "$OUT/image_slices"
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan-tbb.supp" "$OUT/image_slice_run" --gtest_repeat=20
