/*
 * Tests a filter that only counts bytes, a sink that feeds another writer, and a storage that
 * keeps streams in a file. In the sink tests bytes pass from an inner FilterWriter to the
 * FilterWriterSink, on to the target FilterWriter and finally into a CollectSink. Each stage may
 * hold bytes back, so the checks follow which Commit or Flush moves them on. The storage tests
 * call Store with chunked sources, then read the result through the filter that OpenForReading
 * returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Common/TextHelpers.h"
#include "Common/UString.h"
#include "Filters/Base64Encode.h"
#include "Filters/CountFilter.h"
#include "Filters/DiskFilterStorage.h"
#include "Filters/FilterWriter.h"
#include "Filters/FilterWriterSink.h"
#include "CodecTestUtil.h"
#include "support/ChunkFilters.h"
#include "support/TempDir.h"

namespace zel {
namespace {

using Filters::CountFilter;
using Filters::DiskFilterStorage;
using Filters::FilterWriter;
using Filters::FilterWriterSink;
using testing_support::CollectSink;
using testing_support::TempDir;

TEST(CountFilterTest, CountsWithoutKeepingBytes) {
  CountFilter counter;
  EXPECT_STREQ(counter.GetName(), "CountFilter");
  FilterWriter w(counter);
  const std::string chunk(5000, 'x');
  w.WriteBytes(StringRef(chunk));
  // The writer's progress is committed before the filter is asked for its count.
  w.Commit();
  EXPECT_EQ(counter.Count(), 5000u);
  EXPECT_EQ(counter.Tell(), 5000);
  // The window stays the whole scratch buffer.
  EXPECT_EQ(counter.Size(), CountFilter::kBufferSize);
  for (int i = 0; i < 3000; ++i) w.WriteUChar('y');
  w.WriteString("abc");
  w.Flush();
  // 5000 + 3000 + 3: single characters and strings count the same way as blocks.
  EXPECT_EQ(counter.Count(), 8003u);
}

TEST(FilterWriterSinkTest, BytesArriveAfterAFullBufferOrFlush) {
  CollectSink target_filter(64);
  FilterWriter target(target_filter);
  target.WriteString("<head>");

  FilterWriterSink sink(target);
  EXPECT_STREQ(sink.GetName(), "FilterWriterSink");
  FilterWriter inner(sink);
  inner.WriteBytes(StringRef(std::string(1000, 'a')));
  inner.Commit();
  // At this point the 6 bytes of "<head>" fit in the target's 64-byte window and the 1000 others
  // fit in the sink's 1024-byte buffer, so the final filter has received nothing.
  target.Commit();
  EXPECT_EQ(target_filter.m_data, "");  // nothing has left the target's window yet
  EXPECT_EQ(target_filter.m_flushes, 0);

  inner.WriteBytes(StringRef(std::string(100, 'b')));  // passes 1024 bytes
  inner.Commit();
  target.Commit();
  // The first 1024 bytes went to the target writer (whose filter holds back
  // at most one window); the other 76 wait in the sink.
  const std::string first = "<head>" + std::string(1000, 'a') + std::string(24, 'b');
  // first has 6 + 1000 + 24 = 1030 bytes, so at least 966 must have arrived. How many more is left
  // open, which is why the next check compares only a prefix.
  EXPECT_GE(target_filter.m_data.size(), first.size() - 64);
  EXPECT_EQ(first.compare(0, target_filter.m_data.size(), target_filter.m_data), 0);
  // Passing on a full buffer is not a flush of the target; only flushing the sink causes one.
  EXPECT_EQ(target_filter.m_flushes, 0);
  sink.Flush();
  EXPECT_EQ(target_filter.m_flushes, 1);
  EXPECT_EQ(target_filter.m_data, "<head>" + std::string(1000, 'a') + std::string(100, 'b'));
  // The window restarts empty after a flush.
  EXPECT_EQ(sink.Size(), FilterWriterSink::kBufferSize);
}

// The target knows nothing of the sink, so flushing the target does not fetch what the sink holds.
// Whoever writes to both has to flush the sink first to keep the bytes in order.
TEST(FilterWriterSinkTest, PendingBytesReachTheTargetOnlyWithFlush) {
  CollectSink target_filter(4096);
  FilterWriter target(target_filter);
  FilterWriterSink sink(target);
  FilterWriter inner(sink);
  inner.WriteString("short");
  inner.Commit();
  target.Flush();
  EXPECT_EQ(target_filter.m_data, "");
  sink.Flush();
  EXPECT_EQ(target_filter.m_data, "short");
}

TEST(FilterWriterSinkTest, Base64EncoderOverTheSinkWritesIntoThePage) {
  CollectSink page_filter(128);
  FilterWriter page(page_filter);
  page.WriteString("url(data:font/otf;base64,");
  {
    // The encoder owns the sink, but the sink only refers to page, which therefore must outlive
    // both and can be written to again after the block.
    Filters::Base64Encode encoder(std::make_unique<FilterWriterSink>(page), -1, 256);
    FilterWriter w(encoder);
    w.WriteString("Many hands make light work.");
    // The flush has to come before the closing bracket is written to the page, or the encoded text
    // could land behind it. The 27 input bytes make 9 full groups of three, so the text has 36
    // characters and no padding.
    w.Flush();
  }
  page.WriteString(")");
  page.FlushAll();
  EXPECT_EQ(page_filter.m_data, "url(data:font/otf;base64,TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu)");
}

// The stacked encoder gives the text of the one-shot encoder for lengths
// around its 256-byte window and the sink's 1024 bytes, carried bytes
// included, and leaves the page writer flushed and ready for more.
TEST(FilterWriterSinkTest, WriteBase64ThroughMatchesTheOneShotEncoder) {
  // 0 to 3 cover the empty input and each remainder of a division by three. 768 bytes encode to
  // exactly 1024 characters, one full sink buffer, and 767 and 1025 lie on either side of that.
  for (std::size_t n : {0u, 1u, 2u, 3u, 255u, 256u, 257u, 767u, 768u, 1025u, 5000u}) {
    SCOPED_TRACE(n);
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    CollectSink page_filter(100);
    FilterWriter page(page_filter);
    page.WriteString("<");
    Filters::WriteBase64Through(page, bytes.data(), bytes.size());
    // Even an empty input must flush the page.
    EXPECT_GE(page_filter.m_flushes, 1);
    page.WriteString(">");
    page.FlushAll();
    EXPECT_EQ(page_filter.m_data, "<" + EncodeBase64(bytes.data(), bytes.size()) + ">");
  }
}

TEST(FilterWriterSinkTest, TargetWithoutSpaceIsReported) {
  CollectSink full(16, 0);
  FilterWriter target(full);
  FilterWriterSink sink(target);
  FilterWriter inner(sink);
  // 40 bytes fit in the sink's own buffer, so the write succeeds and the target's lack of space
  // shows only when the sink is flushed.
  inner.WriteBytes(StringRef(std::string(40, 'z')));
  inner.Commit();
  try {
    sink.Flush();
    FAIL() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Output stream is corrupt");
  }
}

// Takes the filter by value, so it is destroyed on return and the storage can be used again at
// once. The "<null>" text keeps a missing stream apart from an empty one.
std::string ReadAndClose(Filters::Filter::Ptr f) {
  if (!f) return "<null>";
  return codec_test::ReadToEnd(*f);
}

// Store calls add up in one file until it is read: 8 and 5 bytes come back as one stream. The
// stored data can be opened once; after that OpenForReading gives null, and the next Store starts
// afresh, so "again" comes back without the earlier text.
TEST(DiskFilterStorageTest, StoreAndReadBack) {
  TempDir dir;
  DiskFilterStorage storage(UString(StringRef(dir.File("undo/a/snap.temp"))));
  EXPECT_STREQ(storage.RefCountedClassName(), "DiskFilterStorage");
  EXPECT_EQ(storage.OpenForReading(), nullptr);

  testing_support::ChunkSource first({"one ", "two "});
  testing_support::ChunkSource second({"three"});
  EXPECT_EQ(storage.Store(first), 8u);
  // The result is the number of bytes from this call, not the total of 13.
  EXPECT_EQ(storage.Store(second), 5u);
  EXPECT_EQ(ReadAndClose(storage.OpenForReading()), "one two three");
  EXPECT_EQ(storage.OpenForReading(), nullptr);

  testing_support::ChunkSource third({"again"});
  EXPECT_EQ(storage.Store(third), 5u);
  EXPECT_EQ(ReadAndClose(storage.OpenForReading()), "again");
}

TEST(DiskFilterStorageTest, LargeStreamsAndEmptySources) {
  TempDir dir;
  DiskFilterStorage storage(UString(StringRef(dir.File("big.temp"))));
  std::string data;
  for (int i = 0; i < 200000; ++i) data += static_cast<char>('a' + (i * 7) % 26);
  testing_support::ChunkSource big(codec_test::Pieces(data, 7000));
  testing_support::ChunkSource empty({});
  // An empty source stores 0 bytes and must not keep the following Store from working.
  EXPECT_EQ(storage.Store(empty), 0u);
  EXPECT_EQ(storage.Store(big), 200000u);
  EXPECT_EQ(ReadAndClose(storage.OpenForReading()), data);
}

// The path is joined by hand and nothing here creates the folder "sub", so Store has to make it.
TEST(DiskFilterStorageTest, BackslashesBecomeSlashes) {
  TempDir dir;
  const std::string path = dir.Path() + "\\sub\\file.temp";
  DiskFilterStorage storage{UString(StringRef(path))};
  EXPECT_EQ(storage.GetPath().ToStdString(), dir.Path() + "/sub/file.temp");
  testing_support::ChunkSource source({"xyz"});
  EXPECT_EQ(storage.Store(source), 3u);
  EXPECT_EQ(TempDir::Read(dir.File("sub/file.temp")), "xyz");
}

// Failure is reported by the result 0 and not by an exception. An empty source gives 0 as well, so
// the value alone does not tell a caller that the path is unusable.
TEST(DiskFilterStorageTest, UnusablePathsStoreNothing) {
  TempDir dir;
  const std::string blocker = dir.Write("plain", "not a folder");
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {{"empty path", ""}, {"folder is a file", blocker + "/inside.temp"}};
  // The second path needs a folder where a plain file already stands, so the folder cannot be
  // created.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiskFilterStorage storage{UString(StringRef(c.path))};
    testing_support::ChunkSource source({"data"});
    EXPECT_EQ(storage.Store(source), 0u);
    EXPECT_EQ(storage.OpenForReading(), nullptr);
  }
}

}  // namespace
}  // namespace zel
