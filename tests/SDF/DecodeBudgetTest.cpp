#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "SDF/DecodeBudget.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Stream.h"
#include "support/FlateBomb.h"
#include "support/PdfBuilder.h"
#include "support/TestData.h"

namespace zel {
namespace SDF {
namespace {

using testing_support::Deflate;
using testing_support::FlateFilters;
using testing_support::PdfBuilder;
using testing_support::ReadTestData;
using testing_support::ZeroBomb;

constexpr UInt64 kMiB = UInt64{1} << 20;

// Reads a chain to its end without keeping the bytes.
UInt64 Drain(Filters::Filter& f) {
  UInt64 total = 0;
  while (UInt64 n = f.Size()) {
    f.Consume(n);
    total += n;
  }
  return total;
}

std::string ReadAll(Filters::Filter& f) {
  std::string out;
  while (UInt64 n = f.Size()) {
    out.append(reinterpret_cast<const char*>(f.Begin()), static_cast<size_t>(n));
    f.Consume(n);
  }
  return out;
}

// A document whose objects 10, 11 ... are the given streams (dictionary
// entries, data).
struct StreamDoc {
  std::string bytes;
  std::unique_ptr<SDFDoc> doc;
  Obj* Stream(int i) { return doc->GetObj(static_cast<UInt32>(10 + i)); }
};

StreamDoc MakeStreams(const std::vector<std::pair<std::string, std::string>>& streams) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  for (size_t i = 0; i < streams.size(); ++i) b.Stream(static_cast<int>(10 + i), streams[i].first, streams[i].second);
  StreamDoc d;
  d.bytes = b.FinishClassic("/Root 1 0 R");
  d.doc = std::make_unique<SDFDoc>(d.bytes.data(), d.bytes.size());
  return d;
}

TEST(DecodeBudget, CapFollowsTheStoredSize) {
  struct Case {
    UInt64 raw;
    UInt64 cap;
  } cases[] = {
      {0, kMinDecodeCap},
      {1, kMinDecodeCap},
      {kMinDecodeCap / kMaxDecodeRatio, kMinDecodeCap},
      {kMinDecodeCap / kMaxDecodeRatio + 1, kMinDecodeCap + kMaxDecodeRatio},
      {100 * 1024, 100 * 1024 * kMaxDecodeRatio},
      {kMaxDecodedStreamBytes / kMaxDecodeRatio, kMaxDecodedStreamBytes},
      {~UInt64(0), kMaxDecodedStreamBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(DecodeCapForRawLength(c.raw), c.cap);
  }
  for (const char* name : {"DCTDecode", "DCT", "JPXDecode", "JBIG2Decode", "CCITTFaxDecode", "CCF", "_zelLZMA",
                           "PNGCompress"})
    EXPECT_TRUE(IsUnboundedCodec(name)) << name;
  for (const char* name : {"FlateDecode", "Fl", "LZWDecode", "RunLengthDecode", "ASCII85Decode", "Crypt", ""})
    EXPECT_FALSE(IsUnboundedCodec(name)) << name;
}

// Three Flate layers over 80 MiB of zeros, stored in a few hundred bytes:
// the data ends at the floor of the cap instead of running to its end.
TEST(DecodeBudget, LayeredFlateBombEndsAtTheCap) {
  const std::string bomb = ZeroBomb(80);
  ASSERT_LT(bomb.size(), 2000u);
  StreamDoc d = MakeStreams({{FlateFilters(), bomb}});
  Filters::Filter::Ptr f = d.Stream(0)->GetDecodedStream();
  EXPECT_EQ(Drain(*f), kMinDecodeCap);
}

// Real data that expands a thousandfold in one layer is not a bomb: past
// the floor it decodes to its end.
TEST(DecodeBudget, SingleLayerDataBeyondTheFloorDecodesFully) {
  const std::string data = ZeroBomb(96, 1);
  ASSERT_GT(data.size() * kMaxDecodeRatio, 96 * kMiB);
  StreamDoc d = MakeStreams({{"/Filter /FlateDecode", data}});
  Filters::Filter::Ptr f = d.Stream(0)->GetDecodedStream();
  EXPECT_EQ(Drain(*f), 96 * kMiB);
}

TEST(DecodeBudget, StreamsOfAPageShareItsBudget) {
  const std::string text(3000, 'q');
  StreamDoc d = MakeStreams({{"/Filter /FlateDecode", Deflate(text)}, {"", text}, {"/Filter /FlateDecode", Deflate(text)}});
  DecodeBudgetScope scope(5000);
  EXPECT_EQ(DecodeBudget::Current().get(), &scope.Get());
  {
    // A nested scope joins the open one.
    DecodeBudgetScope inner;
    EXPECT_EQ(&inner.Get(), &scope.Get());
  }
  EXPECT_EQ(DecodeBudget::Current().get(), &scope.Get());
  Filters::Filter::Ptr a = d.Stream(0)->GetDecodedStream();
  EXPECT_EQ(ReadAll(*a), text);
  // A stream without filters counts as well.
  Filters::Filter::Ptr b = d.Stream(1)->GetDecodedStream();
  EXPECT_EQ(Drain(*b), 2000u);
  Filters::Filter::Ptr c = d.Stream(2)->GetDecodedStream();
  EXPECT_EQ(Drain(*c), 0u);
  EXPECT_EQ(scope.Get().Left(), 0u);
  const std::vector<DecodeCut> cuts = scope.Get().GetCuts();
  ASSERT_EQ(cuts.size(), 1u);  // the page's budget is reported once
  EXPECT_TRUE(cuts[0].page_budget);
  EXPECT_EQ(cuts[0].num, 11u);
  EXPECT_EQ(cuts[0].limit, 5000u);
}

// A stream cut under a page budget is not decoded again on that page; the
// next page decodes it afresh.
TEST(DecodeBudget, StreamCutOnAPageIsPassedOverForTheRestOfIt) {
  StreamDoc d = MakeStreams({{FlateFilters(), ZeroBomb(70)}});
  {
    DecodeBudgetScope page;
    Filters::Filter::Ptr first = d.Stream(0)->GetDecodedStream();
    EXPECT_EQ(Drain(*first), kMinDecodeCap);
    const std::vector<DecodeCut> cuts = page.Get().GetCuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_FALSE(cuts[0].page_budget);
    EXPECT_EQ(cuts[0].num, 10u);
    EXPECT_EQ(cuts[0].limit, kMinDecodeCap);
    const UInt64 left = page.Get().Left();
    for (int draw = 0; draw < 7; ++draw) {
      Filters::Filter::Ptr again = d.Stream(0)->GetDecodedStream();
      EXPECT_EQ(Drain(*again), 0u);
    }
    EXPECT_EQ(page.Get().Left(), left);
  }
  EXPECT_EQ(DecodeBudget::Current(), nullptr);
  DecodeBudgetScope next_page;
  Filters::Filter::Ptr f = d.Stream(0)->GetDecodedStream();
  EXPECT_EQ(Drain(*f), kMinDecodeCap);
}

TEST(DecodeBudget, ConsumerLimitIsTighterThanTheCap) {
  const std::string text(10000, 'z');
  StreamDoc d = MakeStreams({{"/Filter /FlateDecode", Deflate(text)}, {"/Filter /FlateDecode", Deflate("short")}});
  std::unique_ptr<Filters::LimitFilter> f = LimitDecoded(d.Stream(0), 4096);
  EXPECT_EQ(Drain(*f), 4096u);
  EXPECT_TRUE(f->WasCut());
  std::unique_ptr<Filters::LimitFilter> g = LimitDecoded(d.Stream(1), 4096);
  EXPECT_EQ(ReadAll(*g), "short");
  EXPECT_FALSE(g->WasCut());
}

// Content drawn several times on a page is decoded once and read from
// memory after; each reading still counts against the page.
TEST(DecodeBudget, ContentStreamIsKeptForThePage) {
  const std::string small = "0 0 m 10 10 l S\n";
  std::string large;
  while (large.size() <= kMaxCachedStreamBytes + 100) large += "1 2 3 4 re f % some text to fill the stream\n";
  StreamDoc d = MakeStreams({{"/Filter /FlateDecode", Deflate(small)}, {"/Filter /FlateDecode", Deflate(large)}});

  // Without a page the data comes straight from the decoder.
  Filters::Filter::Ptr plain = OpenContentStream(d.Stream(0));
  EXPECT_STREQ(plain->GetName(), "LimitFilter");
  EXPECT_EQ(ReadAll(*plain), small);

  DecodeBudgetScope page;
  const UInt64 total = page.Get().Left();
  Filters::Filter::Ptr first = OpenContentStream(d.Stream(0));
  EXPECT_STREQ(first->GetName(), "ExtSharedBufInputFilter");
  EXPECT_EQ(ReadAll(*first), small);
  Filters::Filter::Ptr second = OpenContentStream(d.Stream(0));
  ASSERT_STREQ(second->GetName(), "LimitFilter");
  EXPECT_STREQ(second->GetAttachedFilter()->GetName(), "ExtSharedBufInputFilter");
  EXPECT_EQ(ReadAll(*second), small);
  EXPECT_EQ(page.Get().Left(), total - 2 * small.size());

  // Too large to keep: read ahead, then on from the decoder, every time.
  for (int draw = 0; draw < 2; ++draw) {
    Filters::Filter::Ptr f = OpenContentStream(d.Stream(1));
    EXPECT_STREQ(f->GetName(), "ReadAheadFilter");
    EXPECT_EQ(ReadAll(*f), large);
  }
}

// Content read whole before its page is converted (the flattening check)
// is handed to the page's budget: the same bytes, charged to the page as
// decoding them would be; changed objects, long, cut or tightly budgeted
// streams are decoded as before.
TEST(DecodeBudget, ContentStashedBeforeThePageIsReadFromIt) {
  const std::string small = "0 0 m 10 10 l S\n";
  std::string large;
  while (large.size() <= kMaxCachedStreamBytes + 100) large += "1 2 3 4 re f % some text to fill the stream\n";
  StreamDoc d = MakeStreams({{"/Filter /FlateDecode", Deflate(small)},
                             {"/Filter /FlateDecode", Deflate(large)},
                             {FlateFilters(), ZeroBomb(70)},
                             {"/Filter /FlateDecode", Deflate("q Q\n")}});
  auto file_stream = [&](int i) { return dynamic_cast<FileStream*>(d.Stream(i)->Resolve()); };
  auto stash = std::make_shared<DecodedContentStash>();
  // The objects of this built document come out of loading marked as
  // changed: cleared, they read as the unchanged objects of a file do.
  for (int i = 0; i < 4; ++i) {
    Indirect* owner = file_stream(i)->GetOwnerIndirect();
    owner->ClearDirty();
    owner->ClearChanged();
  }
  {
    const ContentStashFill fill(stash.get());
    Filters::Filter::Ptr a = OpenContentStream(d.Stream(0));
    EXPECT_STREQ(a->GetName(), "ExtSharedBufInputFilter");
    EXPECT_EQ(ReadAll(*a), small);
    Filters::Filter::Ptr b = OpenContentStream(d.Stream(1));
    EXPECT_EQ(ReadAll(*b), large);
    Filters::Filter::Ptr c = OpenContentStream(d.Stream(2));
    EXPECT_EQ(Drain(*c), kMinDecodeCap);
    // Inside a page's budget the page keeps what it reads, not the stash.
    DecodeBudgetScope page;
    Filters::Filter::Ptr e = OpenContentStream(d.Stream(3));
    EXPECT_EQ(ReadAll(*e), "q Q\n");
  }
  {
    Filters::Filter::Ptr after = OpenContentStream(d.Stream(3));
    EXPECT_EQ(ReadAll(*after), "q Q\n");
  }
  EXPECT_EQ(stash->GetCount(), 1u);
  EXPECT_EQ(stash->GetBytes(), small.size());
  EXPECT_TRUE(stash->Find(*file_stream(0)));
  for (int i : {1, 2, 3}) EXPECT_FALSE(stash->Find(*file_stream(i))) << i;

  const RefCountedPtr<RefCountedBuffer> stashed = stash->Find(*file_stream(0));
  {
    DecodeBudgetScope page;
    page.Get().UseStash(stash);
    const UInt64 total = page.Get().Left();
    Filters::Filter::Ptr first = OpenContentStream(d.Stream(0));
    EXPECT_EQ(ReadAll(*first), small);
    EXPECT_EQ(page.Get().Left(), total - small.size());
    EXPECT_EQ(page.Get().FindKept(StreamId{&d.doc->GetImpl(), 10, 0}).Get(), stashed.Get());
    // Drawn again on the page: from the page's own copy, charged again.
    Filters::Filter::Ptr second = OpenContentStream(d.Stream(0));
    EXPECT_STREQ(second->GetName(), "LimitFilter");
    EXPECT_EQ(ReadAll(*second), small);
    EXPECT_EQ(page.Get().Left(), total - 2 * small.size());
  }
  // A page whose budget would run out on the stream decodes it, and ends
  // as it would without the stash.
  for (UInt64 budget : {small.size() - 1, small.size()}) {
    SCOPED_TRACE(budget);
    std::string plain, from_stash;
    UInt64 left_plain = 0, left_stash = 0;
    {
      DecodeBudgetScope page(budget);
      Filters::Filter::Ptr f = OpenContentStream(d.Stream(0));
      plain = ReadAll(*f);
      left_plain = page.Get().Left();
    }
    {
      DecodeBudgetScope page(budget);
      page.Get().UseStash(stash);
      Filters::Filter::Ptr f = OpenContentStream(d.Stream(0));
      from_stash = ReadAll(*f);
      left_stash = page.Get().Left();
      EXPECT_EQ(page.Get().FindKept(StreamId{&d.doc->GetImpl(), 10, 0}).Get() == stashed.Get(), false);
    }
    EXPECT_EQ(from_stash, plain);
    EXPECT_EQ(left_stash, left_plain);
  }
  // A change of the stream's object since it was stashed: not served.
  d.Stream(0)->SetDirty(true);
  EXPECT_FALSE(stash->Find(*file_stream(0)));
  {
    DecodeBudgetScope page;
    page.Get().UseStash(stash);
    Filters::Filter::Ptr f = OpenContentStream(d.Stream(0));
    EXPECT_EQ(ReadAll(*f), small);
    EXPECT_NE(page.Get().FindKept(StreamId{&d.doc->GetImpl(), 10, 0}).Get(), stashed.Get());
  }
  // Nor is a stream that does not fit the stash's bound, or a changed one.
  DecodedContentStash tiny(small.size() - 1);
  EXPECT_FALSE(tiny.Add(*file_stream(3), stashed));
  DecodedContentStash room;
  EXPECT_FALSE(room.Add(*file_stream(0), stashed));
  EXPECT_TRUE(room.Add(*file_stream(3), stashed));
}

// What reading a stream gives: its bytes, or the message it stops with.
std::string Outcome(Obj* stream, bool all_but_last = false) {
  try {
    Filters::Filter::Ptr f = stream->GetDecodedStream(all_but_last);
    return ReadAll(*f);
  } catch (const Common::Exception& e) {
    return std::string("error: ") + e.GetMessage();
  }
}

// Whether a filter of the chain is named `name`.
bool ChainHolds(Filters::Filter* f, const char* name) {
  for (; f; f = f->GetAttachedFilter())
    if (std::string(f->GetName()) == name) return true;
  return false;
}

// While an image memo is open, a JBIG2 image (alone or after other
// filters) decoded whole is kept and read from memory when opened again,
// charged to the page as decoding it is; data that fails to decode, an
// image larger than the memo keeps, other codecs, the chain less its last
// filter and streams opened after the memo closed decode as before.
TEST(DecodeBudget, JBIG2ImagesOpenedAgainComeFromTheMemo) {
  const std::string jbig2 = ReadTestData("jbig2-img.jb2");
  const std::string dims = " /Width 203 /Height 37";
  StreamDoc d = MakeStreams({{"/Filter /JBIG2Decode" + dims, jbig2},
                             {"/Filter [/FlateDecode /JBIG2Decode]" + dims, Deflate(jbig2)},
                             {"/Filter /JBIG2Decode" + dims, "no segments here"},
                             {"/Filter /FlateDecode", Deflate("plain data")},
                             {"/Filter /JBIG2Decode /Width 24000 /Height 11200", jbig2}});
  auto file_stream = [&](int i) { return dynamic_cast<FileStream*>(d.Stream(i)->Resolve()); };
  for (int i = 0; i < 5; ++i) {
    Indirect* owner = file_stream(i)->GetOwnerIndirect();
    owner->ClearDirty();
    owner->ClearChanged();
  }
  std::string want[5];
  for (int i = 0; i < 5; ++i) want[i] = Outcome(d.Stream(i));
  ASSERT_EQ(want[0].size(), 37u * ((203 + 7) / 8));
  EXPECT_EQ(want[1], want[0]);
  EXPECT_EQ(want[3], "plain data");
  ASSERT_GT(want[4].size(), kMaxImageMemoEntryBytes);

  DecodedContentStash memo;
  {
    const ImageMemoScope scope(&memo);
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < 5; ++i) ASSERT_EQ(Outcome(d.Stream(i)), want[i]) << round << " " << i;
    EXPECT_EQ(memo.GetCount(), 2u);
    EXPECT_EQ(memo.GetBytes(), 2 * want[0].size());
    for (int i : {0, 1}) {
      EXPECT_TRUE(memo.Find(*file_stream(i))) << i;
      Filters::Filter::Ptr again = d.Stream(i)->GetDecodedStream();
      EXPECT_FALSE(ChainHolds(again.get(), "JBIG2Decode")) << i;
    }
    for (int i : {2, 3, 4}) EXPECT_FALSE(memo.Find(*file_stream(i))) << i;
    // The chain less its last filter is the Flate data as before.
    EXPECT_EQ(Outcome(d.Stream(1), true), jbig2);

    // On a page, the kept data is charged as decoding it would be.
    for (UInt64 budget : {kMaxPageDecodedBytes, UInt64{100}}) {
      SCOPED_TRACE(budget);
      UInt64 left_kept = 0, left_decoded = 0;
      std::string kept, decoded;
      {
        DecodeBudgetScope page(budget);
        kept = Outcome(d.Stream(0));
        left_kept = page.Get().Left();
      }
      {
        const ImageMemoScope none(nullptr);
        DecodeBudgetScope page(budget);
        decoded = Outcome(d.Stream(0));
        left_decoded = page.Get().Left();
      }
      EXPECT_EQ(kept, decoded);
      EXPECT_EQ(left_kept, left_decoded);
    }
  }
  // Closed: decoded again.
  Filters::Filter::Ptr after = d.Stream(0)->GetDecodedStream();
  EXPECT_TRUE(ChainHolds(after.get(), "JBIG2Decode"));
  EXPECT_EQ(ReadAll(*after), want[0]);
}

}  // namespace
}  // namespace SDF
}  // namespace zel
