/*
 * Checks the writing of a cross-reference section as a stream object. The fixture sets up a small
 * document with known offsets, writes a range of its table through a memory filter, and then reads
 * the result back from two sides: the entries the writer put into the stream's dictionary and the
 * decoded rows. Column widths come from the largest values passed in, so each expected row can be
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/CompressedXRefWriter.h"
#include "SDF/Indirect.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Stream.h"
#include "SDFTestUtil.h"

namespace zel {
namespace SDF {
namespace {

TEST(CompressedXRef, FieldWidths) {
  struct Case {
    UInt64 value;
    UInt32 offset_width;
    UInt32 second_width;
  } cases[] = {
      {0, 1, 0},           {1, 1, 1},           {254, 1, 1},         {255, 2, 2},
      {65534, 2, 2},       {65535, 3, 3},       {16777214, 3, 3},    {16777215, 4, 4},
      {4294967294, 4, 4},  {4294967295, 5, 5},
  };
  // The width grows one value early: 254 takes one byte but 255 takes two, so a field never holds
  // all one bits. Zero needs no second field at all, while the offset field keeps at least one
  // byte.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(XRefOffsetWidth(c.value), c.offset_width);
    EXPECT_EQ(XRefSecondWidth(static_cast<UInt32>(c.value)), c.second_width);
  }
  // Eight bytes is the upper limit, even for the largest value, where the rule above would ask for
  // a ninth.
  EXPECT_EQ(XRefOffsetWidth(~UInt64{0}), 8u);
  EXPECT_EQ(XRefOffsetWidth((UInt64{1} << 56) - 2), 7u);
}

// A document with objects 2..7 at offsets 100, 110, ... and a
// cross-reference stream as the last object.
struct Fixture {
  SDFDoc doc;
  Indirect* xref = nullptr;

  // A new document already holds objects 0 and 1, so the first one created here is number 2, and
  // object n lies at 100 + 10 * (n - 2).
  explicit Fixture(UInt32 objects = 6) {
    Indirect* trailer = doc.GetTrailer();
    trailer->Put("Root", doc.GetObj(1));
    trailer->PutNew<Number>("Size", 9);
    // A key with no meaning to the writer, there to show that it is not copied.
    trailer->PutNew<Name>("Foo", "Bar");
    for (UInt32 i = 0; i < objects; ++i) {
      Indirect* e = doc.CreateIndirectDict();
      e->SetOffset(100 + 10 * i);
    }
    // Added after the others so that it gets the highest number; with six objects it is 8.
    xref = doc.GetImpl().AddObj(new FileStream(new Dict(), std::vector<Byte>{}));
  }
  UInt32 Last() const { return doc.XRefSize() - 1; }

  // The written object's text and its decoded rows.
  std::string Write(bool incremental, UInt32 first, UInt32 last, UInt64 max_offset, UInt32 max_second,
                    UInt64 position, UInt64 prev, bool linearized = false) {
    Filters::MemoryFilter sink(256, false);
    {
      Filters::FilterWriter w(sink);
      // The linearized form takes neither incremental nor max_second, so those two arguments have
      // no effect here.
      if (linearized)
        WriteCompressedXRefImpl(doc.GetImpl(), w, first, last, max_offset, position, prev, *xref);
      else
        WriteCompressedXRefImpl(doc.GetImpl(), w, incremental, first, last, max_offset, max_second, position,
                                prev, *xref);
      w.Flush();
    }
    // The writer is flushed and out of scope by now, so the sink holds all the bytes before it is
    // turned round for reading.
    sink.SwitchToInput();
    std::vector<Byte> bytes;
    Filters::FilterReader(sink).ReadAll(bytes);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string Entry(const char* key) {
    Obj* v = xref->FindObj(key);
    // A missing key gives "", which is how the tests check that an entry was not written.
    return v ? test::WriteToString(*v) : "";
  }
  std::vector<Byte> Rows() {
    // Decoding undoes the predictor as well, so the rows come without its extra leading byte and
    // each is as long as the sum of the W widths.
    Filters::Filter::Ptr f = xref->GetDecodedStream();
    std::vector<Byte> out;
    Filters::FilterReader(*f).ReadAll(out);
    return out;
  }
};

TEST(CompressedXRef, FullWriteOfTheWholeTable) {
  Fixture fx(1);
  const UInt32 last = fx.Last();
  const std::string text = fx.Write(false, 0, last, 200, 0, 5000, 0);
  EXPECT_EQ(fx.Entry("W"), "[1 1 0]");
  // The range starts at 0 and covers the whole table, so no Index is needed.
  EXPECT_EQ(fx.Entry("Index"), "");
  EXPECT_EQ(fx.Entry("Size"), std::to_string(last + 1));
  EXPECT_EQ(fx.Entry("DecodeParms"), "<</Columns 2/Predictor 12>>");
  EXPECT_EQ(fx.Entry("Filter"), "/FlateDecode");
  EXPECT_EQ(fx.Entry("Type"), "/XRef");
  EXPECT_EQ(fx.Entry("Prev"), "");
  // Info and Root are copied; Size and other trailer keys are not.
  EXPECT_EQ(fx.Entry("Info"), "1 0 R");
  EXPECT_EQ(fx.Entry("Root"), "1 0 R");
  EXPECT_EQ(fx.Entry("Foo"), "");
  EXPECT_EQ(fx.Entry("ID"), "");
  EXPECT_EQ(fx.xref->GetOffset(), 5000u);
  const std::string head = std::to_string(fx.xref->GetObjNum()) + " 0 obj\r<<";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.substr(text.size() - 8), "\rendobj\r");
  // Rows: kind and a one-byte offset; object 0 is free.
  const std::vector<Byte> rows = fx.Rows();
  ASSERT_EQ(rows.size(), 2u * (last + 1));
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[4], 1);  // object 2, in use at 100
  EXPECT_EQ(rows[5], 100);
}

TEST(CompressedXRef, PartialRangeGetsAnIndexAndGenerations) {
  Fixture fx;
  fx.doc.FindEntry(3)->SetGenNum(300);
  fx.doc.GetTrailer()->PutNew<Array>("ID", 0);
  // A largest offset of 65535 needs three bytes and a generation of 300 two, so a row is 1 + 3 + 2
  // = 6 bytes. Index gives the first object and the count: 2, then 3 for objects 2 to 4.
  fx.Write(false, 2, 4, 65535, 300, 0, 777);
  EXPECT_EQ(fx.Entry("W"), "[1 3 2]");
  EXPECT_EQ(fx.Entry("Index"), "[2 3]");
  EXPECT_EQ(fx.Entry("Size"), std::to_string(fx.doc.XRefSize()));  // with a previous section
  EXPECT_EQ(fx.Entry("Prev"), "777");
  EXPECT_EQ(fx.Entry("ID"), "[]");
  const std::vector<Byte> rows = fx.Rows();
  ASSERT_EQ(rows.size(), 3u * 6);
  // Object 3: kind 1, offset 110 in three bytes, generation 300 in two.
  const std::vector<Byte> three(rows.begin() + 6, rows.begin() + 12);
  // Generation 300 is 1 * 256 + 44, high byte first.
  EXPECT_EQ(three, (std::vector<Byte>{1, 0, 0, 110, 1, 44}));
}

TEST(CompressedXRef, IncrementalWriteCoversDirtyRunsOnly) {
  Fixture fx;
  SDFDocImpl& impl = fx.doc.GetImpl();
  // Everything is marked clean first, so the dirty runs are exactly the ones set on the next line:
  // 3 to 4, and 7 alone.
  for (UInt32 n = 0; n <= fx.Last(); ++n) fx.doc.FindEntry(n)->SetDirty(false);
  for (UInt32 n : {3u, 4u, 7u}) fx.doc.FindEntry(n)->SetDirty(true);
  impl.GetXRef().m_startxref = 4321;
  impl.GetXRef().m_header_offset = 10;
  fx.Write(true, 0, fx.Last(), 200, 0, 6000, 0);
  EXPECT_EQ(fx.Entry("Index"), "[3 2 7 1]");
  // An incremental write takes Prev from the table's startxref; the prev argument passed here is
  // 0.
  EXPECT_EQ(fx.Entry("Prev"), "4321");
  // The position passed in counts from the header, so the stored offset is 6000 + 10.
  EXPECT_EQ(fx.xref->GetOffset(), 6010u);
  const std::vector<Byte> rows = fx.Rows();
  // In-use offsets are written relative to the header.
  EXPECT_EQ(rows, (std::vector<Byte>{1, 110 - 10, 1, 120 - 10, 1, 150 - 10}));
}

TEST(CompressedXRef, LinearizedWriteAlwaysHasOneByteSecondField) {
  Fixture fx;
  fx.Write(false, 0, fx.Last(), 100000, 0, 0, 0, true);
  // An offset of 100000 takes three bytes. The second field stays at one byte even though nothing
  // here needs it, so a row has five columns.
  EXPECT_EQ(fx.Entry("W"), "[1 3 1]");
  EXPECT_EQ(fx.Entry("DecodeParms"), "<</Columns 5/Predictor 12>>");
  const std::vector<Byte> rows = fx.Rows();
  ASSERT_EQ(rows.size(), 5u * (fx.Last() + 1));
  EXPECT_EQ(rows[4], 0) << "object 0 writes 0 as its second number";
}

TEST(CompressedXRef, RangeOutsideTheTableIsRefused) {
  Fixture fx;
  // One number past the last object, then a range whose end lies before its start.
  EXPECT_THROW(fx.Write(false, 0, fx.Last() + 1, 10, 0, 0, 0), Common::Exception);
  EXPECT_THROW(fx.Write(false, 5, 4, 10, 0, 0, 0), Common::Exception);
}

}  // namespace
}  // namespace SDF
}  // namespace zel
