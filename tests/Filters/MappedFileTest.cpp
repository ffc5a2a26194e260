/*
 * Reads temporary files through MappedFile and its MappingManager, which serves chunks of kChunk
 * bytes from four slots. Most files hold a pattern computed from the offset, so a byte taken from
 * the wrong place is noticed; sparse files stand in where mainly the size matters. A read takes
 * Size for the current window, Begin for its bytes and Consume to move on, until Size gives 0.
 * Each test declares its TempDir before the MappedFile, so the file object is destroyed first.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/MappedFile.h"
#include "support/TempDir.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::TempDir;
constexpr UInt64 kChunk = MappingManager::kMaxChunkSize;

// Returns the exception by value so that its message and condition can be checked after the
// handler is left. If f throws nothing, the failure is recorded and a default exception lets the
// test run on.
Common::Exception Caught(const std::function<void()>& f) {
  try {
    f();
  } catch (const Common::Exception& e) {
    return e;
  }
  ADD_FAILURE() << "no exception";
  return Common::Exception();
}

// The byte stored at a file offset by MakePatternFile: varies within and
// across chunks so that a misplaced window shows.
Byte PatternAt(UInt64 off) { return static_cast<Byte>((off * 7) ^ (off >> 13) ^ (off >> 23)); }

// Builds the whole content in memory before writing, so the size asked for is also the memory
// used.
std::string MakePatternFile(const TempDir& dir, const char* name, UInt64 size) {
  std::string bytes(size, '\0');
  for (UInt64 i = 0; i < size; ++i) bytes[i] = static_cast<char>(PatternAt(i));
  return dir.Write(name, bytes);
}

// A sparse file of `size` bytes with `tail` written at `at`.
std::string MakeSparseFile(const TempDir& dir, const char* name, UInt64 size, UInt64 at,
                           const std::string& tail) {
  const std::string path = dir.File(name);
  const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  // Setting the length first leaves everything outside the tail as a hole that reads as zeros,
  // without writing those bytes.
  EXPECT_EQ(ftruncate64(fd, static_cast<off64_t>(size)), 0);
  EXPECT_EQ(pwrite64(fd, tail.data(), tail.size(), static_cast<off64_t>(at)),
            static_cast<ssize_t>(tail.size()));
  close(fd);
  return path;
}

// Reads up to n bytes; a shorter result means that the data or the stream length ran out. Commit
// settles the reader's progress with the filter, whose Tell is checked after such a read.
std::string ReadN(Filter& f, size_t n) {
  FilterReader r(f);
  std::string out(n, '\0');
  out.resize(r.Read(out.data(), n));
  r.Commit();
  return out;
}

TEST(MappedFileTest, ReadsAWholeFileThroughWindows) {
  TempDir dir;
  // One and a half chunks and some bytes, so the loop below crosses a chunk boundary and ends
  // inside the second chunk.
  const UInt64 size = 3 * kChunk / 2 + 123;
  const std::string path = MakePatternFile(dir, "p.bin", size);
  MappedFile f(path);
  EXPECT_STREQ(f.GetName(), "MappedFile");
  EXPECT_EQ(f.GetFileName(), path);
  EXPECT_TRUE(f.GetFilePath() == UString(StringRef(path)));
  EXPECT_TRUE(f.CreateInputIterator()->GetFilePath() == f.GetFilePath());
  MappedFile by_ustring{UString(StringRef(path))};
  EXPECT_EQ(by_ustring.Size(), MappedFile::kWindowSize);
  EXPECT_TRUE(f.CanSeek());
  UInt64 off = 0;
  while (UInt64 n = f.Size()) {
    EXPECT_LE(n, MappedFile::kWindowSize);
    // The pointer is fetched anew each round because it belongs to the current window only.
    const Byte* p = f.Begin();
    for (UInt64 i = 0; i < n; ++i)
      if (p[i] != PatternAt(off + i)) FAIL() << "at " << off + i;
    f.Consume(n);
    off += n;
  }
  EXPECT_EQ(off, size);
  EXPECT_EQ(f.Tell(), static_cast<Int64>(size));
  EXPECT_EQ(f.Count(), size);
}

TEST(MappedFileTest, EmptyFile) {
  TempDir dir;
  MappedFile f(dir.Write("e.bin", ""));
  EXPECT_EQ(f.Size(), 0u);
  // Asked twice because reaching the end must be a lasting state, not a one-time answer.
  EXPECT_EQ(f.Size(), 0u);
  f.Seek(0, e_end);
  EXPECT_EQ(f.Tell(), 0);
  EXPECT_EQ(f.Size(), 0u);
}

TEST(MappedFileTest, WindowsStopAtChunkBoundaries) {
  TempDir dir;
  const std::string path = MakePatternFile(dir, "c.bin", kChunk);
  MappedFile f(path);
  f.Seek(static_cast<Int64>(kChunk) - 100, e_begin);
  EXPECT_EQ(f.Size(), 100u);
  f.Consume(100);
  // Chunk 1 of a file of exactly one chunk exists but holds nothing.
  EXPECT_EQ(f.Size(), 0u);

  f.Seek(static_cast<Int64>(kChunk) - 1, e_begin);
  EXPECT_EQ(f.Size(), 1u);
  EXPECT_EQ(*f.Begin(), PatternAt(kChunk - 1));

  Byte b;
  // Offset kChunk gives chunk index 1, and the file size divided by the chunk size is also 1, so
  // the check passes and 0 bytes are read. Offset 2 * kChunk gives index 2 and throws.
  EXPECT_EQ(f.GetManager().ReadAt(&b, static_cast<Int64>(kChunk), 1), 0u);
  Common::Exception e = Caught([&] { f.GetManager().ReadAt(&b, 2 * kChunk, 1); });
  EXPECT_STREQ(e.GetMessage(), "Cannot access file at this offset!");
  EXPECT_STREQ(e.GetCondition(), "chunk_index <= m_entire_file_size/kMaxChunkSize");

  // Across a boundary the next window goes on in the next chunk.
  const std::string two = MakePatternFile(dir, "two.bin", kChunk + 50);
  MappedFile g(two);
  g.Seek(static_cast<Int64>(kChunk) - 100, e_begin);
  // The first window can supply only the 100 bytes up to the boundary; the other 50 come from
  // chunk 1 and end the file.
  const std::string got = ReadN(g, 150);
  ASSERT_EQ(got.size(), 150u);
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(static_cast<Byte>(got[i]), PatternAt(kChunk - 100 + i)) << i;
}

TEST(MappedFileTest, ASmallerFileSizeLimitsReading) {
  TempDir dir;
  const std::string path = MakePatternFile(dir, "s.bin", 1000);
  MappedFile f(path);
  f.SetFileSize(100);
  Byte buf[16];
  // Offset 500 lies in chunk 0 but past the 100 bytes the manager knows of.
  EXPECT_EQ(f.GetManager().ReadAt(buf, 500, 16), 0u);
  f.Seek(90, e_begin);
  EXPECT_EQ(f.Size(), 10u);
  // The reduced size bounds seeks too: 100 would still be accepted as the end position, 101 is one
  // too far.
  EXPECT_THROW(f.Seek(101, e_begin), Common::Exception);
  // The size on disk caps a larger request.
  f.SetFileSize(5000);
  EXPECT_EQ(f.GetManager().GetFileSize(), 1000);
}

TEST(MappedFileTest, SeekTargets) {
  TempDir dir;
  MappedFile f(MakePatternFile(dir, "k.bin", 1000));
  f.Seek(0, e_end);
  EXPECT_EQ(f.Tell(), 1000);
  f.Seek(-10, e_cur);
  EXPECT_EQ(f.Tell(), 990);
  f.Seek(5, e_begin);
  EXPECT_EQ(f.Size(), 995u);
  f.Consume(5);
  EXPECT_EQ(f.Count(), 5u);
  // An unknown origin keeps the position but empties the window.
  f.Seek(123, static_cast<SeekOrigin>(9));
  // The seek to 5 and the 5 bytes consumed make 10.
  EXPECT_EQ(f.Tell(), 10);
  // Count went from 5 to 0 though the position stayed, so after a seek it can't be taken for a
  // file offset.
  EXPECT_EQ(f.Count(), 0u);
  // Begin is called without Size here, so it has to load the emptied window itself.
  EXPECT_EQ(*f.Begin(), PatternAt(10));

  // The targets work out to -1 and 1001, just outside the accepted range of 0 to 1000.
  for (auto [offset, origin] : {std::pair{Int64(-1), e_begin}, std::pair{Int64(1), e_end}}) {
    SCOPED_TRACE(offset);
    Common::Exception e = Caught([&] { f.Seek(offset, origin); });
    EXPECT_STREQ(e.GetMessage(), "File seek failed");
    EXPECT_STREQ(e.GetCondition(),
                 "tmp_offset >= 0 && tmp_offset <= static_cast<Int64>(m_entire_file_size)");
    // A refused seek must leave the old position in force.
    EXPECT_EQ(f.Tell(), 10);
  }
}

TEST(MappedFileTest, StreamLength) {
  TempDir dir;
  MappedFile f(MakePatternFile(dir, "l.bin", 1000));
  f.Seek(10, e_begin);
  // The limit counts from the current position, so bytes 10 to 14 are delivered although 990
  // remain in the file.
  f.SetStreamLength(5);
  const std::string got = ReadN(f, 100);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(static_cast<Byte>(got[0]), PatternAt(10));
  Filter::Ptr it = f.CreateInputIterator();
  // The iterator starts at offset 0, not at the position of f, yet has no bytes left to give.
  EXPECT_EQ(it->Tell(), 0);
  EXPECT_EQ(it->Size(), 0u);  // the iterator inherits the spent limit
}

TEST(MappedFileTest, OpenFailures) {
  TempDir dir;
  const std::string missing = dir.File("missing.pdf");
  Common::Exception e = Caught([&] { MappedFile f(missing); });
  EXPECT_EQ(std::string(e.GetMessage()), "MappingManager file not found: " + missing);
  EXPECT_STREQ(e.GetCondition(), "PathOps::Exists(filename)");

  e = Caught([&] { MappedFile f(dir.Path()); });
  EXPECT_EQ(std::string(e.GetMessage()),
            "MappingManager expected file but got a folder: " + dir.Path());
  EXPECT_STREQ(e.GetCondition(), "!PathOps::IsDirectory(filename)");

  // A file that exists but cannot be opened is wrapped with its cause.
  if (geteuid() != 0) {
    const std::string locked = dir.Write("locked.bin", "x");
    // Mode 0 does not stop root from opening the file, hence the check of the effective user.
    chmod(locked.c_str(), 0);
    e = Caught([&] { MappedFile f(locked); });
    // Searching backwards from position 0 makes this a test for a prefix; the cause after the line
    // break is left unchecked because its text can vary.
    EXPECT_EQ(std::string(e.GetMessage()).rfind("Error opening file: " + locked + "\n", 0), 0u);
  }
}

TEST(MappedFileTest, SlotsAreReplacedInRotationReusingHandles) {
  TempDir dir;
  // Six chunks and a bit; sparse except for one marker byte per chunk.
  const UInt64 size = 6 * kChunk + 10;
  const std::string path = MakeSparseFile(dir, "six.bin", size, 0, "A");
  MappedFile f(path);
  MappingManager& m = f.GetManager();
  const UInt32 n = 7;  // chunks
  // The first and last chunks are mapped first, then the following ones from the front: slot 0 has
  // chunk 0, slot 1 has chunk 6, slots 2 and 3 have chunks 1 and 2.
  const UInt32 initial[4] = {0, n - 1, 1, 2};
  for (UInt32 i = 0; i < 4; ++i) EXPECT_EQ(m.GetSlot(i).chunk_index, initial[i]) << i;
  EXPECT_EQ(m.GetSlot(1).available, 10u);

  for (UInt32 chunk = 3; chunk <= 5; ++chunk) {
    SCOPED_TRACE(chunk);
    // Chunks 3, 4 and 5 miss in turn and take slots 0, 1 and 2, so reading chunk 4 drops the last
    // chunk from slot 1.
    const UInt32 slot = chunk - 3;
    // Noted before the read, which gives the slot to another chunk but must keep the same open
    // handle.
    std::FILE* evicted_handle = m.GetSlot(slot).file;
    Byte b;
    EXPECT_EQ(m.ReadAt(&b, Int64(chunk) * Int64(kChunk), 1), 1u);
    EXPECT_EQ(m.GetSlot(slot).chunk_index, chunk);
    EXPECT_EQ(m.GetSlot(slot).file, evicted_handle);
  }
  // The remaining initial slot is untouched.
  EXPECT_EQ(m.GetSlot(3).chunk_index, 2u);
}

TEST(MappedFileTest, ReleaseMappingsReopensOnDemand) {
  TempDir dir;
  const std::string path = MakePatternFile(dir, "r.bin", 5000);
  MappedFile f(path);
  f.ReleaseMappings();
  for (UInt32 i = 0; i < 4; ++i) EXPECT_EQ(f.GetManager().GetSlot(i).file, nullptr);
  // The file grows meanwhile; the next read measures it again.
  {
    // Appending has to come after the release, since it is the reopening that picks up the new
    // size: 5000 + 4 = 5004.
    std::FILE* out = std::fopen(path.c_str(), "ab");
    std::fwrite("tail", 1, 4, out);
    std::fclose(out);
  }
  f.Seek(0, e_begin);
  EXPECT_EQ(*f.Begin(), PatternAt(0));
  EXPECT_EQ(f.GetManager().GetFileSize(), 5004);
  int live = 0;
  for (UInt32 i = 0; i < 4; ++i) {
    const MappingManager::Mapping slot = f.GetManager().GetSlot(i);
    // The file fits in chunk 0, so one slot is enough and the others stay closed. The loop counts
    // live slots and so does not depend on which one is used.
    if (slot.file == nullptr) continue;
    ++live;
    EXPECT_EQ(slot.chunk_index, 0u);
    EXPECT_EQ(slot.available, 5004u);
  }
  EXPECT_EQ(live, 1);
}

TEST(MappedFileTest, FilesLargerThanFourGiB) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "64-bit builds only";
  TempDir dir;
  // Widened before the shift because 5 << 30 does not fit in a 32-bit int. An offset cut to 32
  // bits would turn 5 GiB into 1 GiB, and the tail would not be found there.
  const UInt64 size = UInt64(5) << 30;
  const std::string tail = "end of a five gigabyte file";
  const std::string path = MakeSparseFile(dir, "big.bin", size, size - 100, tail);
  MappedFile f(path);
  f.Seek(0, e_end);
  EXPECT_EQ(f.Tell(), static_cast<Int64>(size));
  f.Seek(static_cast<Int64>(size) - 100, e_begin);
  EXPECT_EQ(ReadN(f, tail.size()), tail);
  EXPECT_EQ(f.Tell(), static_cast<Int64>(size - 100 + tail.size()));
  // The last window ends with the file.
  f.Seek(-1, e_end);
  // The tail fills only 27 of the last 100 bytes, so the last byte belongs to the hole, and 10
  // requested bytes yield one.
  EXPECT_EQ(ReadN(f, 10), std::string(1, '\0'));
  Filter::Ptr it = f.CreateInputIterator();
  it->Seek(static_cast<Int64>(size) - 100, e_begin);
  EXPECT_EQ(ReadN(*it, 3), "end");
}

TEST(MappedFileTest, IteratorsReadConcurrently) {
  TempDir dir;
  const UInt64 size = 6 * kChunk + 777;
  const std::string path = MakePatternFile(dir, "t.bin", size);
  MappedFile f(path);
  constexpr int kThreads = 4;
  std::vector<Filter::Ptr> views;
  for (int t = 0; t < kThreads; ++t) views.push_back(f.CreateInputIterator());
  // Sized before the threads start and indexed by thread, so no two threads write the same element
  // and no lock is needed.
  std::vector<int> errors(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads are running.
    threads.emplace_back([&, t] {
      Filter& v = *views[t];
      // Each thread hops between chunks in its own order, forcing slot
      // replacements while the others copy.
      for (int round = 0; round < 40; ++round) {
        // Steps of 1 to 4 modulo 7 bring each thread to all seven chunks, more than the four slots
        // can hold. Thread 1, for example, visits 1, 3, 5, 0, 2, 4, 6.
        const UInt64 chunk = (round * (t + 1) + t) % 7;
        // Chunk 6 holds only 777 bytes, so most starts there would pass the end: thread 0 in round
        // 6 asks for 24594 bytes into it and is held to the last byte.
        const UInt64 start = std::min(size - 1, chunk * kChunk + UInt64(round) * 4099);
        v.Seek(static_cast<Int64>(start), e_begin);
        UInt64 off = start;
        for (int w = 0; w < 3; ++w) {
          const UInt64 n = v.Size();
          if (n == 0) break;
          // The window must keep its bytes until Consume, even if another thread has its chunk
          // replaced in the meantime.
          const Byte* p = v.Begin();
          for (UInt64 i = 0; i < n; ++i)
            if (p[i] != PatternAt(off + i)) ++errors[t];
          v.Consume(n);
          off += n;
        }
      }
    });
  }
  // The error counts may be read only after all threads have been joined.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(errors[t], 0) << t;
}

}  // namespace
}  // namespace Filters
}  // namespace zel
