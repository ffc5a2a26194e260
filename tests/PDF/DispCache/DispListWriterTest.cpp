#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PDF/DispCache/DispListFormat.h"
#include "PDF/DispCache/DispListWriter.h"

namespace zel {
namespace PDF {
namespace {

// Windows of a fixed size laid end to end at offsets 0, size, 2 size ...
struct FakeSink : IListSink {
  explicit FakeSink(size_t window) : m_window(window) {}
  void GetWriteWindow(UInt64 offset, UInt64 need, Byte*& begin, Byte*& end, UInt64& begin_offset) override {
    if (need == 0 && !m_windows.empty() && offset < m_windows.size() * m_window) {
      const size_t i = offset / m_window;
      begin = m_windows[i].data() + offset % m_window;
      end = m_windows[i].data() + m_window;
      begin_offset = offset;
      return;
    }
    EXPECT_LE(need, m_window);
    m_windows.emplace_back(m_window, 0xEE);
    begin = m_windows.back().data();
    end = begin + m_window;
    begin_offset = (m_windows.size() - 1) * m_window;
  }
  void PublishEnd(UInt64 end_offset) override { published.push_back(end_offset); }
  void CloseOpenRange(UInt64 next_start) override { starts.push_back(next_start); }
  UInt64 GetWriteOffset() const override { return m_offset; }
  void SetWriteOffset(UInt64 offset) override { m_offset = offset; }

  size_t m_window;
  std::vector<std::vector<Byte>> m_windows;
  std::vector<UInt64> published;
  std::vector<UInt64> starts;
  UInt64 m_offset = 0;
};

TEST(DispListWriterTest, RecordThatDoesNotFitMovesWholeToTheNextWindow) {
  FakeSink sink(64);
  DispListWriter w(sink);
  w.BeginSegment();
  // 20 one-byte records, then a 49-byte cm record: 20 + 49 > 64.
  for (int i = 0; i < 20; ++i) {
    w.PutByte(DispList::k_q);
    w.Commit();
  }
  const double m[6] = {1, 0, 0, 1, 10, 20};
  w.PutByte(DispList::k_cm);
  w.PutMatrix(m);
  w.Commit();
  ASSERT_EQ(sink.m_windows.size(), 2u);
  // The old window's list ends after the 20 records; the new one starts
  // with the opcode.
  EXPECT_EQ(sink.m_windows[0][19], DispList::k_q);
  EXPECT_EQ(sink.starts.back(), 64u);
  EXPECT_EQ(sink.m_windows[1][0], DispList::k_cm);
  double e = 0;
  std::memcpy(&e, &sink.m_windows[1][1 + 4 * 8], 8);
  EXPECT_EQ(e, 10.0);
  // The first window was published up to its last whole record.
  ASSERT_FALSE(sink.published.empty());
  EXPECT_EQ(sink.published.front(), 20u);
  EXPECT_EQ(w.CommittedOffset(), 64u + 49u);
}

TEST(DispListWriterTest, PublishesAtThe252ndOperator) {
  FakeSink sink(1 << 16);
  DispListWriter w(sink);
  w.BeginSegment();
  for (int i = 0; i < 251; ++i) {
    w.PutByte(DispList::k_n);
    w.Commit();
  }
  EXPECT_TRUE(sink.published.empty());
  w.PutByte(DispList::k_n);
  w.Commit();
  ASSERT_EQ(sink.published.size(), 1u);
  EXPECT_EQ(sink.published[0], 252u);
  // A segment started right after does not publish the same length again.
  w.BeginSegment();
  EXPECT_EQ(sink.published.size(), 1u);
  // Operators that write nothing still count.
  for (int i = 0; i < 252; ++i) w.Commit();
  EXPECT_EQ(sink.published.size(), 1u);  // nothing new to publish
}

TEST(DispListWriterTest, AbandonedRecordLeavesNothing) {
  FakeSink sink(256);
  DispListWriter w(sink);
  w.BeginSegment();
  w.PutByte(DispList::k_q);
  w.Commit();
  w.PutByte(DispList::k_InlineImage);
  w.PutInt(7);
  w.Abandon();
  w.Commit();
  EXPECT_EQ(w.CommittedOffset(), 1u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
