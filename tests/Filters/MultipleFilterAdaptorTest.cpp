/*
 * Joins several sources into one stream with MultipleFilterAdaptor and checks reading, seeking,
 * resizing, removing, truncating and writing across their borders. Join builds the adaptor from
 * strings, and Read or ReadAllOf takes the bytes out to compare with the joined strings. Positions
 * and lengths count over the whole stream, so a change to one member shifts those behind it.
 * Reading moves the adaptor on, so tests seek back before they read the same bytes again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "Filters/MultipleFilterAdaptor.h"
#include "SeekableTestSource.h"

namespace zel {
namespace {

using Filters::Filter;
using Filters::MultipleFilterAdaptor;
using testing_support::ReadAllOf;
using testing_support::SeekableTestSource;

// Repeats 23 characters counted up from first. Members with different first characters differ at
// the same index, so bytes from the wrong member are noticed.
std::string Bytes(size_t n, char first) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i % 23);
  return s;
}

// An adaptor over members with the given contents, read in windows of at
// most `chunk` bytes.
std::unique_ptr<MultipleFilterAdaptor> Join(const std::vector<std::string>& parts,
                                            UInt64 chunk = 1 << 20) {
  // The first member goes to the constructor, so parts must hold at least one string, though that
  // string may be empty.
  auto a = std::make_unique<MultipleFilterAdaptor>(
      std::make_unique<SeekableTestSource>(parts[0], chunk));
  for (size_t i = 1; i < parts.size(); ++i)
    a->PushBackFilter(std::make_unique<SeekableTestSource>(parts[i], chunk));
  return a;
}

// Takes up to n bytes window by window. Size comes before Begin because asking for it can move on
// to the next window or member; a size of 0 means the end, and the result is then shorter than n.
std::string Read(Filter& f, size_t n) {
  std::string out;
  while (out.size() < n) {
    const UInt64 k = std::min<UInt64>(f.Size(), n - out.size());
    if (k == 0) break;
    out.append(reinterpret_cast<const char*>(f.Begin()), static_cast<size_t>(k));
    f.Consume(k);
  }
  return out;
}

// The condition includes the total length itself, so a seek to the very end passes and one byte
// further is refused.
void ExpectInvalidSeek(MultipleFilterAdaptor& a, Int64 offset, Filters::SeekOrigin origin) {
  try {
    a.Seek(offset, origin);
    FAIL() << "seek to " << offset << " accepted";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ("invalid seek", e.GetMessage());
    EXPECT_STREQ("from_start >= 0 && from_start <= (Int64)m_offsets.back()", e.GetCondition());
  }
}

TEST(MultipleFilterAdaptor, ReadsAndSeeksAcrossMembers) {
  const std::string m0 = Bytes(100, 'a'), m1 = Bytes(50, 'A');
  // Windows of 7 bytes split each member into many pieces, with a short last one (100 is 14 x 7 +
  // 2); the large window delivers a member whole.
  for (UInt64 chunk : {UInt64{7}, UInt64{1} << 20}) {
    SCOPED_TRACE(chunk);
    auto a = Join({m0, m1}, chunk);
    EXPECT_EQ(150, a->GetTotalLength());
    EXPECT_EQ(m0 + m1.substr(0, 20), Read(*a, 120));
    EXPECT_EQ(120, a->Tell());
    EXPECT_EQ(m1.substr(20), ReadAllOf(*a));

    a->Seek(100, Filters::e_begin);
    // Position 100 is both the end of member 0 and the start of member 1; the seek picks the
    // member that has a byte there.
    EXPECT_EQ(1u, a->GetCurrentIndex());
    EXPECT_EQ(m1.substr(0, 10), Read(*a, 10));
    EXPECT_EQ(110, a->Tell());
    a->Seek(10, Filters::e_cur);
    EXPECT_EQ(120, a->Tell());
    EXPECT_EQ(m1.substr(20, 5), Read(*a, 5));
    // 150 - 60 is 90, so the read begins ten bytes before the border.
    a->Seek(-60, Filters::e_end);
    EXPECT_EQ(m0.substr(90) + m1, ReadAllOf(*a));

    a->Seek(150, Filters::e_begin);
    EXPECT_EQ("", ReadAllOf(*a));
    a->Seek(5, Filters::e_begin);  // from member 0, the end must read nothing too
    a->Seek(150, Filters::e_begin);
    EXPECT_EQ("", ReadAllOf(*a));

    ExpectInvalidSeek(*a, 151, Filters::e_begin);
    ExpectInvalidSeek(*a, -1, Filters::e_begin);
    ExpectInvalidSeek(*a, 1, Filters::e_end);
  }
}

TEST(MultipleFilterAdaptor, EmptyAndShortMembers) {
  {
    auto a = Join({"", "", "abc"});
    a->Seek(0, Filters::e_begin);
    // Members 0 and 1 have no byte at position 0, so the seek passes over them.
    EXPECT_EQ(2u, a->GetCurrentIndex());
    EXPECT_EQ("abc", ReadAllOf(*a));
  }
  {
    // Process moves one member per call; an empty member in the middle
    // gives one call of 0, while reading through Size goes on past it.
    auto a = Join({"ab", "", "cd"});
    EXPECT_EQ("ab", Read(*a, 2));
    EXPECT_EQ(0u, a->Process());
    EXPECT_EQ(1u, a->GetCurrentIndex());
    EXPECT_EQ(2u, a->Process());
    EXPECT_EQ(2u, a->GetCurrentIndex());
    a->Seek(0, Filters::e_begin);
    EXPECT_EQ("abcd", ReadAllOf(*a));
  }
  {
    // A member whose data ends before its recorded length ends its part early.
    auto first = std::make_unique<SeekableTestSource>("0123456789");
    // Taken before the move, as first is empty afterwards; it still reaches the source's bytes
    // inside the adaptor.
    auto& shared = first->GetShared();
    MultipleFilterAdaptor a(std::move(first));
    a.PushBackFilter(std::make_unique<SeekableTestSource>("XYZ"));
    // The adaptor has recorded 10 bytes for this member, but only 5 are left to read.
    shared.bytes.resize(5);
    EXPECT_EQ("01234XYZ", ReadAllOf(a));
  }
}

TEST(MultipleFilterAdaptor, ResizePartRecordsAtMostTheData) {
  auto a = Join({"0123456789", "XYZ"});
  // The member has only 10 bytes, so 10 is recorded and the total is 10 + 3.
  a->ResizePart(0, 1000);
  EXPECT_EQ(10, a->GetPartSize(0));
  EXPECT_EQ(13, a->GetTotalLength());
  a->ResizePart(0, 4);
  EXPECT_EQ(7, a->GetTotalLength());
  EXPECT_EQ("0123XYZ", ReadAllOf(*a));
  // The read above ended in member 1. Raising member 0 to 8 changes the lengths but not the
  // reading place, so its new bytes show only after a seek.
  a->ResizePart(0, 8);  // member 0 lies behind the current one: no seek
  EXPECT_EQ("", ReadAllOf(*a));
  a->Seek(0, Filters::e_begin);
  EXPECT_EQ("01234567XYZ", ReadAllOf(*a));
  a->ResizePart(9, 8);  // no such member: nothing
  EXPECT_EQ(0, a->GetPartSize(9));
  EXPECT_EQ(nullptr, a->GetMemberFilter(2));
}

TEST(MultipleFilterAdaptor, SinkMemberTakesWrites) {
  auto a = Join({Bytes(100, 'a')});
  try {
    a->PushBackSinkFilter(nullptr);
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ("Expected an output filter", e.GetMessage());
    EXPECT_STREQ("filt.get()", e.GetCondition());
  }
  // Adding the sink turns the adaptor into an output and makes the sink the current member.
  a->PushBackSinkFilter(std::make_unique<Filters::MemoryFilter>(64, false));
  EXPECT_FALSE(a->IsInputFilter());
  EXPECT_EQ(1u, a->GetCurrentIndex());

  const std::string revision = Bytes(200, 'K');
  EXPECT_EQ(0u, a->SetCount(0));  // member 0 was never read
  size_t done = 0;
  while (done < revision.size()) {
    // The step is the smallest of the window, the bytes left and the way to the next multiple of
    // 120, so that done meets 120 exactly and the count can be reset there.
    const UInt64 k = std::min<UInt64>({a->Size(), revision.size() - done, 120 - done % 120});
    ASSERT_GT(k, 0u);
    std::memcpy(a->Begin(), revision.data() + done, static_cast<size_t>(k));
    a->Consume(k);
    done += static_cast<size_t>(k);
    if (done == 120) {
      EXPECT_EQ(120u, a->SetCount(0));
      EXPECT_EQ(0u, a->Count());
    }
  }
  // The count was reset at 120, so it shows 200 - 120. The lengths do not follow the reset: 100 +
  // 200 is 300.
  EXPECT_EQ(80u, a->Count());
  EXPECT_EQ(300, a->GetTotalLength());
  EXPECT_EQ(200, a->GetPartSize(1));
  a->Flush();

  // The written revision reads back behind the first member.
  auto sink = a->PopBackFilter();
  auto& mem = static_cast<Filters::MemoryFilter&>(*sink);
  // The popped member is still an output and has to be switched before it can be read.
  mem.SwitchToInput();
  EXPECT_EQ(revision, ReadAllOf(mem));
  EXPECT_EQ(100, a->GetTotalLength());
  // The last member left is not given away.
  EXPECT_EQ(nullptr, a->PopBackFilter());
}

TEST(MultipleFilterAdaptor, Truncate) {
  const std::string m0 = Bytes(10, 'a'), m1 = Bytes(20, 'A'), m2 = Bytes(30, '0');
  struct Case {
    UInt64 n;
    UInt32 members;
    std::string content;
  } const cases[] = {
      {60, 3, m0 + m1 + m2},
      {100, 3, m0 + m1 + m2},
      {30, 2, m0 + m1},
      {45, 3, m0 + m1 + m2.substr(0, 15)},
      {15, 2, m0 + m1.substr(0, 5)},
      {10, 1, m0},
      {0, 1, ""},
  };
  // A length past the end (100 of 60) changes nothing but is still returned. A cut on a border (30
  // or 10) drops the members behind it, and a cut to 0 keeps one member with no bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    auto a = Join({m0, m1, m2});
    // 55 lies in the last member, so the shorter cuts take away the place being read.
    a->Seek(55, Filters::e_begin);
    EXPECT_EQ(c.n, a->Truncate(c.n));
    EXPECT_EQ(c.members, a->GetFilterCount());
    EXPECT_EQ(static_cast<Int64>(c.content.size()), a->GetTotalLength());
    a->Seek(0, Filters::e_begin);
    EXPECT_EQ(c.content, ReadAllOf(*a));
  }
}

TEST(MultipleFilterAdaptor, RemovePartKeepsTheReadingPosition) {
  const std::string m0 = Bytes(10, 'a'), m1 = Bytes(20, 'A'), m2 = Bytes(30, '0');
  auto a = Join({m0, m1, m2});
  a->Seek(40, Filters::e_begin);  // inside m2
  a->RemovePart(1);
  // Member 2 started at 30 and now starts at 10: position 40 becomes 20, still ten bytes into it.
  EXPECT_EQ(20, a->Tell());
  EXPECT_EQ(m2.substr(10), ReadAllOf(*a));
  a->Seek(0, Filters::e_begin);
  EXPECT_EQ(m0 + m2, ReadAllOf(*a));

  auto b = Join({m0, m1, m2});
  b->Seek(15, Filters::e_begin);  // inside m1, which goes
  b->RemovePart(1);
  // The place being read is gone, so reading goes on at the start of the member behind it.
  EXPECT_EQ(m2, ReadAllOf(*b));
}

TEST(MultipleFilterAdaptor, IteratorsAndMaking) {
  auto a = Join({"hello ", "", "world"}, 2);
  a->Seek(3, Filters::e_begin);
  auto it = a->CreateInputIterator();
  // The iterator starts at 0 although the adaptor stands at 3, and reading it leaves the adaptor
  // there.
  EXPECT_EQ("hello world", ReadAllOf(*it));
  EXPECT_EQ("lo world", ReadAllOf(*a));

  Filter::Ptr holder = std::move(a);
  Filter* raw = holder.get();
  // A filter that already is an adaptor is handed on instead of being wrapped again, which the
  // kept pointer proves; the argument is left empty.
  auto same = Filters::MakeMultipleFilterAdaptor(holder);
  EXPECT_EQ(raw, same.get());
  EXPECT_EQ(nullptr, holder);

  Filter::Ptr plain = std::make_unique<SeekableTestSource>("abc");
  auto wrapped = Filters::MakeMultipleFilterAdaptor(plain);
  EXPECT_EQ(1u, wrapped->GetFilterCount());
  EXPECT_EQ("abc", ReadAllOf(*wrapped));

  Filter::Ptr empty;
  // A null filter gives an adaptor with no bytes.
  auto nothing = Filters::MakeMultipleFilterAdaptor(empty);
  EXPECT_EQ(0, nothing->GetTotalLength());
  EXPECT_EQ("", ReadAllOf(*nothing));
}

TEST(MultipleFilterAdaptor, StreamLimit) {
  auto a = Join({"abcdef", "ghij"}, 3);
  // The limit of 8 falls inside the second member: 6 bytes of the first and 2 of the next.
  a->SetStreamLength(8);
  EXPECT_EQ("abcdefgh", ReadAllOf(*a));
  EXPECT_EQ(nullptr, a->Begin());
}

}  // namespace
}  // namespace zel
