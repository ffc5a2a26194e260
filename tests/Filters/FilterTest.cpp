/*
 * Tests what filters share: how a chain owns, releases and flushes its links, how BufFilter hands
 * out its window, how ChainedFilter joins sources, and what the base class does for operations a
 * filter lacks. The window protocol runs through most of it: Size makes bytes or room available,
 * Begin points at them and Consume moves past them. ChunkSource and CollectSink count their calls,
 * which lets the tests see when a refill or a flush happens. TrackedFilter makes destruction
 * visible, and SeekableText supplies the positions that the size helpers need.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/BufFilter.h"
#include "Filters/ChainedFilter.h"
#include "support/ChunkFilters.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::ChunkSource;
using testing_support::CollectSink;

// A filter that reports its destruction through a flag.
class TrackedFilter : public ChunkSource {
 public:
  // The flag belongs to the test and is written from the destructor, so it has to be declared
  // before the filter or the chain that owns it.
  explicit TrackedFilter(bool* destroyed, Ptr attached = nullptr)
      : ChunkSource({}, std::move(attached)), m_destroyed(destroyed) {}
  ~TrackedFilter() override { *m_destroyed = true; }

 private:
  bool* m_destroyed;
};

// A seekable input filter over a text, for the size and position helpers.
class SeekableText : public BufFilter {
 public:
  // The base is built before m_text, so text.size() is read before the string is moved away. The
  // extra byte keeps the buffer from having size zero for an empty text, and the whole text fits
  // in one window.
  explicit SeekableText(std::string text, bool iterator_can_seek = true)
      : BufFilter(nullptr, text.size() + 1, true), m_text(std::move(text)),
        m_iterator_can_seek(iterator_can_seek) {}
  const char* GetName() const override { return "SeekableText"; }
  void Flush() override {}
  bool CanSeek() const override { return m_can_seek; }
  void Seek(Int64 offset, SeekOrigin origin) override {
    const Int64 base = origin == e_begin ? 0 : origin == e_cur ? m_pos : Int64(m_text.size());
    m_pos = base + offset;
    // The window still holds bytes from the old position. Without the reset they would be read
    // before those at the new one.
    ResetBuffer();
  }
  // This is the place from which the next Process reads. It runs ahead of the reader while a
  // filled window has not been consumed.
  Int64 Tell() override { return m_pos; }
  Ptr CreateInputIterator() override {
    // The iterator owns a copy of the text and its own position, so moving it does not disturb
    // this filter. Whether it can seek is decided by the constructor flag and not by this filter's
    // own m_can_seek.
    auto it = std::make_unique<SeekableText>(m_text);
    it->m_can_seek = m_iterator_can_seek;
    it->m_pos = m_pos;
    return it;
  }
  UInt64 Process() override {
    // Needs m_pos to be between 0 and the text size, or the subtraction wraps round. The first
    // call delivers all that is left, and the next one returns 0, which marks the end.
    const size_t n = m_text.size() - static_cast<size_t>(m_pos);
    std::memcpy(mp_buf_begin, m_text.data() + m_pos, n);
    m_pos += Int64(n);
    return n;
  }

  bool m_can_seek = true;

 private:
  std::string m_text;
  bool m_iterator_can_seek;
  Int64 m_pos = 0;
};

std::string ReadAllOf(Filter& f) {
  std::string out;
  // Size refills an empty window and gives 0 only at the end. Consuming the whole window is what
  // lets the loop advance; without it Size would keep reporting the same bytes.
  while (UInt64 n = f.Size()) {
    out.append(reinterpret_cast<const char*>(f.Begin()), static_cast<size_t>(n));
    f.Consume(n);
  }
  return out;
}

TEST(FilterChain, SourceFilterIsTheLastLink) {
  ChunkSource alone({});
  // A filter with nothing attached is its own source, so the result is not null for a chain of
  // one.
  EXPECT_EQ(alone.GetSourceFilter(), &alone);

  auto third = std::make_unique<ChunkSource>(std::vector<std::string>{});
  // Ownership moves inward at each step, so the address has to be noted before the pointer is
  // given away.
  Filter* third_ptr = third.get();
  auto second = std::make_unique<ChunkSource>(std::vector<std::string>{}, std::move(third));
  ChunkSource head({}, std::move(second));
  EXPECT_EQ(head.GetSourceFilter(), third_ptr);
  EXPECT_EQ(head.GetAttachedFilter()->GetAttachedFilter(), third_ptr);
}

TEST(FilterChain, AttachingTheSameFilterKeepsIt) {
  bool destroyed = false;
  auto owned = std::make_unique<TrackedFilter>(&destroyed);
  TrackedFilter* raw = owned.get();
  ChunkSource head({}, std::move(owned));
  // For a moment two owning pointers hold the same filter. A plain replacement would delete the
  // old one and keep a dangling pointer to it, so AttachFilter has to recognise the same address.
  head.AttachFilter(Filter::Ptr(raw));
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(head.GetAttachedFilter(), raw);

  // A different filter replaces and destroys the old one.
  head.AttachFilter(std::make_unique<ChunkSource>(std::vector<std::string>{}));
  EXPECT_TRUE(destroyed);
}

TEST(FilterChain, ReleasedFilterOutlivesTheHead) {
  bool released_destroyed = false;
  Filter::Ptr released;
  {
    ChunkSource head({}, std::make_unique<TrackedFilter>(&released_destroyed));
    // Ownership passes to the outer pointer, so the end of the block destroys the head but not the
    // released filter.
    released = head.ReleaseAttachedFilter();
    EXPECT_EQ(head.GetAttachedFilter(), nullptr);
  }
  EXPECT_FALSE(released_destroyed);
  released.reset();
  EXPECT_TRUE(released_destroyed);
}

TEST(FilterChain, DestroyingTheHeadDestroysTheChain) {
  bool bottom_destroyed = false;
  {
    // The tracked filter is two links below the head, so the flag is set only if destruction
    // passes on through the middle link.
    auto middle = std::make_unique<ChunkSource>(
        std::vector<std::string>{}, std::make_unique<TrackedFilter>(&bottom_destroyed));
    ChunkSource head({}, std::move(middle));
  }
  EXPECT_TRUE(bottom_destroyed);
}

TEST(FilterChain, FlushFilterChainFlushesEveryLink) {
  // The chain is built from the bottom up, and each plain pointer is taken before its filter moves
  // into the next one.
  auto bottom = std::make_unique<ChunkSource>(std::vector<std::string>{});
  ChunkSource* bottom_ptr = bottom.get();
  auto middle = std::make_unique<ChunkSource>(std::vector<std::string>{}, std::move(bottom));
  ChunkSource* middle_ptr = middle.get();
  ChunkSource head({}, std::move(middle));
  FlushFilterChain(head);
  EXPECT_EQ(head.m_flushes, 1);
  EXPECT_EQ(middle_ptr->m_flushes, 1);
  EXPECT_EQ(bottom_ptr->m_flushes, 1);
}

TEST(BufFilterWindow, InputRefillsOnlyWhenTheWindowIsEmpty) {
  ChunkSource src({"hello", "xy"});
  // Building the source reads nothing; the first Size does. Asking again while bytes remain, or
  // calling Begin, must not fetch more.
  EXPECT_EQ(src.m_process_calls, 0);
  EXPECT_EQ(src.Size(), 5u);
  EXPECT_EQ(src.m_process_calls, 1);
  EXPECT_EQ(src.Size(), 5u);
  EXPECT_EQ(std::memcmp(src.Begin(), "hello", 5), 0);
  EXPECT_EQ(src.m_process_calls, 1);
  src.Consume(2);
  EXPECT_EQ(src.Size(), 3u);
  EXPECT_EQ(*src.Begin(), 'l');
  src.Consume(3);
  // Count adds up the consumed bytes, 2 + 3, and not the 5 bytes that Size offered.
  EXPECT_EQ(src.Count(), 5u);
  // Begin alone also refills and restarts at the buffer start.
  EXPECT_EQ(src.Begin(), src.GetBufferStart());
  EXPECT_EQ(src.m_process_calls, 2);
  EXPECT_EQ(src.Size(), 2u);
}

TEST(BufFilterWindow, ExhaustedInputReportsZeroOnEveryCall) {
  ChunkSource src({});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(src.Size(), 0u);
  // Even at the end Begin gives the start of the buffer and not null, so callers have to test
  // Size.
  EXPECT_EQ(src.Begin(), src.GetBufferStart());
  EXPECT_EQ(src.Count(), 0u);
}

TEST(BufFilterWindow, OutputOffersTheWholeBufferAtOnce) {
  CollectSink sink(16);
  EXPECT_FALSE(sink.IsInputFilter());
  EXPECT_EQ(sink.Size(), 16u);
  EXPECT_EQ(sink.Begin(), sink.GetBufferStart());
  std::memcpy(sink.Begin(), "0123456789abcdef", 16);
  // Consuming the last byte only marks the window as full. The data does not move until the sink
  // is asked for room again, so a writer that stops here still owes a flush.
  sink.Consume(16);
  EXPECT_TRUE(sink.m_data.empty());
  // The full window drains on the next request.
  EXPECT_EQ(sink.Size(), 16u);
  EXPECT_EQ(sink.m_data, "0123456789abcdef");
}

TEST(BufFilterWindow, ResetAndSetCount) {
  ChunkSource src({"abcd", "ef"});
  src.Size();
  src.Consume(3);
  // SetCount returns the count it replaces, here the 3 bytes consumed, and leaves the window
  // alone.
  EXPECT_EQ(src.SetCount(5), 3u);
  EXPECT_EQ(src.Count(), 5u);
  src.ResetBuffer();
  EXPECT_EQ(src.Count(), 0u);
  // The unread byte 'd' is dropped: the next Size refills.
  EXPECT_EQ(src.Size(), 2u);
  EXPECT_EQ(src.m_process_calls, 2);

  CollectSink sink(8);
  // An output window that is partly used is offered whole again after the reset: 8 bytes and not
  // the remaining 3.
  sink.Consume(5);
  sink.ResetBuffer();
  EXPECT_EQ(sink.Count(), 0u);
  EXPECT_EQ(sink.Size(), 8u);
}

TEST(BufFilterWindow, SetBufferKeepsTheOffsetCappedAtTheNewSize) {
  ChunkSource src({"abcdefgh"});
  src.Size();
  src.Consume(6);
  Byte mem[4] = {'w', 'x', 'y', 'z'};
  src.SetBuffer(mem, 4, 1);
  EXPECT_EQ(src.GetBufferStart(), mem);
  // The reader was at offset 6, but the new buffer has only 4 bytes, so the position is capped at
  // its end. The last argument is the number of bytes still in the window; being 1, it keeps Begin
  // from refilling.
  EXPECT_EQ(src.Begin(), mem + 4);

  Byte bigger[10] = {};
  src.SetBuffer(bigger, 10, 2);
  // The capped offset 4 fits in the larger buffer and is kept as it is; the 2 given above comes
  // back from Size.
  EXPECT_EQ(src.Begin(), bigger + 4);
  EXPECT_EQ(src.Size(), 2u);
}

TEST(BufFilterWindow, CallerMemoryIsUsedAsIs) {
  Byte mem[32];
  // An output filter with the least code: its window is the caller's array, so `mem` is declared
  // first and outlives it.
  struct Out : BufFilter {
    explicit Out(Byte* m) : BufFilter(nullptr, 32, false, m) {}
    const char* GetName() const override { return "Out"; }
    void Flush() override {}
    UInt64 Process() override { return 0; }
  } out(mem);
  EXPECT_EQ(out.GetBufferStart(), mem);
  EXPECT_EQ(out.Size(), 32u);
}

TEST(ChainedFilterTest, ReadsTheFiltersInTurn) {
  struct Case {
    std::vector<std::vector<std::string>> sources;
    std::string expected;
  };
  const std::string big(3000, 'q');
  // The empty source in the first case must not end the chain, and "cd" still follows. In the
  // third case the empty string ends its source, so the "d" behind it never appears.
  const Case cases[] = {
      {{{"ab"}, {}, {"cd"}}, "abcd"},
      {{}, ""},
      {{{"a", "b", "c"}, {"", "d"}}, "abc"},  // an empty window ends a source
      {{{big}, {"end"}}, big + "end"},        // spans several 2048-byte windows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.substr(0, 8));
    // The chained filter is handed plain pointers, so this vector keeps the sources alive until
    // the reading is done.
    std::vector<std::unique_ptr<ChunkSource>> owned;
    std::vector<Filter*> ptrs;
    for (const auto& chunks : c.sources) {
      owned.push_back(std::make_unique<ChunkSource>(chunks));
      ptrs.push_back(owned.back().get());
    }
    ChainedFilter chained(ptrs.data(), static_cast<UInt32>(ptrs.size()));
    EXPECT_STREQ(chained.GetName(), "ChainedFilter");
    EXPECT_TRUE(chained.IsInputFilter());
    EXPECT_EQ(ReadAllOf(chained), c.expected);
    // The count runs on across the sources and does not start again with each one.
    EXPECT_EQ(chained.Count(), c.expected.size());
  }
}

TEST(FilterDefaults, UnsupportedOperationsThrowTheirTexts) {
  struct Case {
    const char* function;
    const char* message;
    // A fixed line is part of the expected exception, so those cases compare the number as well; a
    // 0 skips that check.
    Int32 line;  // 0: not fixed
    void (*call)(Filter&);
  };
  const Case cases[] = {
      {"Seek", "Seek is not supported by this filter", 0, [](Filter& f) { f.Seek(0, e_begin); }},
      {"Tell", "Tell is not supported by this filter", 0, [](Filter& f) { f.Tell(); }},
      {"Truncate", "Truncate() is not supported by this filter", 141,
       [](Filter& f) { f.Truncate(1); }},
      {"SetReadMode", "Not supported call", 266, [](Filter& f) { f.SetReadMode(true); }},
      {"CreateInputIterator",
       "CreateInputIterator() is not supported by this filter (\"ChunkSource\")", 0,
       [](Filter& f) { f.CreateInputIterator(); }},
      // The total size asks for an iterator first.
      {"CreateInputIterator",
       "CreateInputIterator() is not supported by this filter (\"ChunkSource\")", 0,
       [](Filter& f) { f.GetTotalSize(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case gets a fresh source, so that one call cannot affect the next.
    ChunkSource src({"x"});
    try {
      c.call(src);
      ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), c.message);
      EXPECT_STREQ(e.GetCondition(), "false");
      EXPECT_STREQ(e.GetFunction(), c.function);
      EXPECT_STREQ(e.GetFileName(), "Filter");
      if (c.line != 0) {
        EXPECT_EQ(e.GetLine(), c.line);
      }
    }
  }
  ChunkSource src({});
  EXPECT_FALSE(src.CanSeek());
  EXPECT_FALSE(src.CanSetReadMode());
  EXPECT_STREQ(src.GetDecodeName(), "ChunkSource");
  src.SetStreamLength(3);  // ignored by default
  EXPECT_TRUE(src.GetFilePath().Empty());
}

TEST(FilterDefaults, TotalSizeAndStreamSizeRestoreThePosition) {
  SeekableText text("0123456789");
  text.Seek(4, e_begin);
  // The helpers find the size by moving through the data, yet the position must be 4 again
  // afterwards. Reading "456789" confirms it for the bytes as well as for Tell.
  EXPECT_EQ(text.GetTotalSize(), 10u);
  EXPECT_EQ(text.GetStreamSize(), 10u);
  EXPECT_EQ(text.Tell(), 4);
  EXPECT_EQ(ReadAllOf(text), "456789");

  // The filter itself can seek but its iterator cannot, and then the total size is 0.
  SeekableText no_seek_iterator("abc", false);
  EXPECT_EQ(no_seek_iterator.GetTotalSize(), 0u);
  SeekableText not_seekable("abc");
  // Here the filter's own seeking is switched off, which makes the stream size 0. In both cases 0
  // means unknown as well as empty.
  not_seekable.m_can_seek = false;
  EXPECT_EQ(not_seekable.GetStreamSize(), 0u);
}

}  // namespace
}  // namespace Filters
}  // namespace zel
