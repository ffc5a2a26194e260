#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Filters/MemoryFilter.h"
#include "SDF/ObjStreamBuilder.h"
#include "SDF/SDFDocImpl.h"
#include "SaveTestUtil.h"
#include "support/ChunkFilters.h"
#include "support/PdfBuilder.h"
#include "support/TestData.h"

namespace zel::SDF {
namespace {

// The object streams of a saved file: stream number → N, in number order.
std::map<UInt32, UInt32> ObjectStreams(SDFDoc& doc) {
  std::map<UInt32, UInt32> out;
  for (UInt32 i = 1; i < doc.XRefSize(); ++i) {
    Indirect* e = doc.FindEntry(i);
    if (!e || e->GetEntryKind() != Indirect::e_in_use) continue;
    Obj* o = e->GetRefObj();
    if (!o->IsStream()) continue;
    Obj* type = o->FindObj("Type");
    if (type && type->IsName() && std::string(type->GetName()) == "ObjStm")
      out[i] = static_cast<UInt32>(o->FindObj("N")->GetNumber());
  }
  return out;
}

bool Compressed(SDFDoc& doc, UInt32 num) { return doc.FindEntry(num)->GetEntryKind() == Indirect::e_compressed; }

// Catalog 1, page tree 2, page 3 (contents 4, resources 255), names 6
// holding 7 to 254: 250 document-level objects (6 to 254 and the tree).
std::string ManyObjectsPdf() {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Names 6 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 255 0 R >>");
  b.Stream(4, "", "0 0 m 10 10 l S");
  std::string refs;
  for (int n = 7; n <= 254; ++n) {
    b.Object(n, "<< /V " + std::to_string(n) + " >>");
    refs += std::to_string(n) + " 0 R ";
  }
  b.Object(6, "<< /Items [" + refs + "] >>");
  b.Object(255, "<< /ProcSet [/PDF] >>");
  return b.FinishClassic("/Root 1 0 R");
}

// Groups hold at most 100 objects, document-level objects before the
// page-level ones; every member is a compressed entry of the new file.
TEST(ObjectStreams, DocumentLevelObjectsFillGroupsOfAHundred) {
  const std::string src = ManyObjectsPdf();
  SDFDoc doc(src.data(), src.size());
  const std::string out = SaveToString(doc, SDFDoc::e_strings_as_hex);
  SDFDoc reread(out.data(), out.size());
  EXPECT_FALSE(reread.IsRepaired());
  std::vector<UInt32> sizes;
  for (const auto& [num, n] : ObjectStreams(reread)) sizes.push_back(n);
  EXPECT_EQ(sizes, (std::vector<UInt32>{100, 100, 50, 1}));
  for (UInt32 n : {2u, 6u, 7u, 254u, 255u}) EXPECT_TRUE(Compressed(reread, n)) << n;
  for (UInt32 n : {1u, 3u, 4u}) EXPECT_FALSE(Compressed(reread, n)) << n;
  EXPECT_EQ(CompareDocs(doc, reread), "");
  // A classic table keeps every object on its own.
  SDFDoc doc2(src.data(), src.size());
  const std::string classic = SaveToString(doc2, SDFDoc::e_classic_xref);
  SDFDoc reread2(classic.data(), classic.size());
  EXPECT_TRUE(ObjectStreams(reread2).empty());
}

// The stream data: "num offset" pairs, then the bodies; plain values that
// follow each other are parted by one space, nothing else is.
TEST(ObjectStreams, HeaderAndSeparators) {
  struct Case {
    std::vector<std::string> bodies;
    std::string header;
    std::string data;
  };
  const Case cases[] = {
      {{"12", "40", "7"}, "10 0 11 3 12 6 ", "12 40 7"},
      {{"1", "<</A 2>>", "3"}, "10 0 11 1 12 9 ", "1<</A 2>>3"},
      {{"/N", "true", "null"}, "10 0 11 3 12 8 ", "/N true null"},
      {{"(s)", "[1 2]"}, "10 0 11 3 ", "(s)[1 2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (std::size_t i = 0; i < c.bodies.size(); ++i) b.Object(static_cast<int>(10 + i), c.bodies[i]);
    const std::string src = b.FinishClassic("/Root 1 0 R");
    SDFDoc doc(src.data(), src.size());
    std::vector<Indirect*> group;
    for (std::size_t i = 0; i < c.bodies.size(); ++i) group.push_back(doc.GetObj(static_cast<UInt32>(10 + i)));
    for (Indirect* g : group) g->GetRefObj();
    Indirect* stream = BuildObjectStream(doc.GetImpl(), group);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(StreamBytes(stream, true), c.header + c.data);
    EXPECT_EQ(stream->FindObj("First")->GetNumber(), static_cast<double>(c.header.size()));
    EXPECT_EQ(stream->FindObj("N")->GetNumber(), static_cast<double>(c.bodies.size()));
    for (std::size_t i = 0; i < group.size(); ++i) {
      EXPECT_EQ(group[i]->GetEntryKind(), Indirect::e_compressed);
      EXPECT_EQ(group[i]->GetOffset(), stream->GetObjNum());
      EXPECT_EQ(group[i]->GetGenNumFull(), i);
    }
  }
  SDFDoc empty;
  EXPECT_EQ(BuildObjectStream(empty.GetImpl(), {}), nullptr);
}

// Signature fields and widgets (the type inherited from the parent field),
// signature dictionaries, pages, streams, the catalog and the trailer's
// Info stay outside object streams; what only a widget reaches does too.
TEST(ObjectStreams, ObjectsThatStayOnTheirOwn) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> /Outlines 20 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [11 0 R 14 0 R] /Contents 4 0 R >>");
  b.Stream(4, "", "0 0 m 10 10 l S");
  b.Object(5, "<< /Title (Info of the trailer) >>");
  b.Object(10, "<< /FT /Sig /T (Signature1) /Kids [11 0 R] /V 12 0 R >>");
  b.Object(11, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /Rect [0 0 0 0] /MK 13 0 R >>");
  b.Object(12, "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 0 0 0] >>");
  b.Object(13, "<< /BG [1] >>");  // reached only through the widget
  b.Object(14, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Border 15 0 R >>");
  b.Object(15, "[0 0 1]");
  b.Object(20, "<< /Type /Outlines /First 21 0 R /Last 21 0 R /Count 1 >>");
  b.Object(21, "<< /Title (One) /Parent 20 0 R /Dest 16 0 R >>");
  b.Object(16, "<< /V 12 0 R >>");  // a way to the signature dictionary
  const std::string src = b.FinishClassic("/Root 1 0 R /Info 5 0 R");
  SDFDoc doc(src.data(), src.size());
  const std::string out = SaveToString(doc, SDFDoc::e_prune_unreferenced);
  SDFDoc reread(out.data(), out.size());
  EXPECT_FALSE(reread.IsRepaired());
  for (UInt32 n : {1u, 3u, 4u, 5u, 10u, 11u, 12u, 13u}) EXPECT_FALSE(Compressed(reread, n)) << n;
  for (UInt32 n : {2u, 14u, 15u, 16u, 20u, 21u}) EXPECT_TRUE(Compressed(reread, n)) << n;
  EXPECT_EQ(CompareDocs(doc, reread), "");
}

// Without a page tree nothing is packed; the save still writes a
// cross-reference stream and reopens.
TEST(ObjectStreams, NoPageTreeNoObjectStreams) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Outlines 2 0 R >>");
  b.Object(2, "<< /Type /Outlines /Count 0 >>");
  const std::string src = b.FinishClassic("/Root 1 0 R");
  SDFDoc doc(src.data(), src.size());
  const std::string out = SaveToString(doc, SDFDoc::e_strings_as_hex);
  EXPECT_NE(out.find("/Type/XRef"), std::string::npos);
  SDFDoc reread(out.data(), out.size());
  EXPECT_TRUE(ObjectStreams(reread).empty());
  EXPECT_FALSE(Compressed(reread, 2));
}

// Strings inside object streams are protected by the stream's encryption
// alone: the same password reads them back, and a second save (which
// unpacks the first save's streams) too.
TEST(ObjectStreams, EncryptedDocumentsReopenWithTheirPassword) {
  for (const char* file : {"r3-rc4-128.pdf", "r4-aes-128.pdf", "r6-aes-256.pdf"}) {
    SCOPED_TRACE(file);
    const std::string bytes = testing_support::ReadTestData(std::string("security/") + file);
    ASSERT_FALSE(bytes.empty());
    SDFDoc doc(bytes.data(), bytes.size());
    ASSERT_TRUE(doc.GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
    Obj* pages = doc.GetRoot()->FindObj("Pages");
    ASSERT_TRUE(pages->IsIndirect());
    pages->PutNew<Str>("Note", reinterpret_cast<const Byte*>("packed secret"), 13);
    std::string out = SaveToString(doc, SDFDoc::e_prune_unreferenced);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      SDFDoc reread(out.data(), out.size());
      ASSERT_TRUE(reread.GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8)));
      Obj* p = reread.GetRoot()->FindObj("Pages");
      EXPECT_TRUE(Compressed(reread, p->GetObjNum()));
      Obj* note = p->FindObj("Note");
      ASSERT_TRUE(note && note->IsString());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(note->GetBuffer()), note->Size()), "packed secret");
      Obj* encrypt = reread.GetTrailer()->Resolve()->FindObj("Encrypt");
      ASSERT_NE(encrypt, nullptr);
      if (encrypt->IsIndirect()) {
        EXPECT_FALSE(Compressed(reread, encrypt->GetObjNum()));
      }
      out = SaveToString(reread, SDFDoc::e_strings_as_hex);
    }
  }
}

}  // namespace
}  // namespace zel::SDF

namespace zel::SDF {
namespace {

// A sink that reports positions past ten digits, as a file of more than
// 10 GB would: the classic table cannot hold such offsets, so that save
// fails clearly; the cross-reference stream holds them.
class FarSink : public testing_support::CollectSink {
 public:
  FarSink() : CollectSink(1 << 16) {}
  Int64 Tell() override { return static_cast<Int64>(kStart + Count()); }
  static constexpr UInt64 kStart = 10000000000ull;
};

// A build with 32-bit pointers refuses offsets past 4 GB in every form, so
// there the stream-form saves fail with that message instead.
constexpr bool kWideOffsets = sizeof(void*) >= 8;

std::string NarrowBuildRefusal(SDFDoc& doc, Filters::Filter& sink, UInt32 flags) {
  try {
    doc.GetImpl().SaveToStreamImpl(sink, 0, flags, nullptr, "%PDF-1.7", nullptr);
  } catch (const Common::Exception& e) {
    return e.GetMessage();
  }
  return "saved";
}

TEST(ObjectStreams, ElevenDigitOffsetsNeedTheStreamForm) {
  const std::string src = SmallPdf();
  {
    SDFDoc doc(src.data(), src.size());
    FarSink sink;
    std::string message;
    try {
      doc.GetImpl().SaveToStreamImpl(sink, 0, SDFDoc::e_classic_xref, nullptr, "%PDF-1.7", nullptr);
    } catch (const Common::Exception& e) {
      message = e.GetMessage();
    }
    EXPECT_NE(message.find("does not fit a cross-reference table entry"), std::string::npos) << message;
  }
  if (!kWideOffsets) {
    for (const UInt32 flags : {UInt32{SDFDoc::e_strings_as_hex}, UInt32{SDFDoc::e_incremental}}) {
      SDFDoc doc(src.data(), src.size());
      if (flags == SDFDoc::e_incremental) doc.CreateIndirectDict();
      FarSink sink;
      const std::string message = NarrowBuildRefusal(doc, sink, flags);
      EXPECT_NE(message.find("does not support PDF files larger than 4GB"), std::string::npos) << message;
    }
    return;
  }
  {
    SDFDoc doc(src.data(), src.size());
    FarSink sink;
    EXPECT_TRUE(doc.GetImpl().SaveToStreamImpl(sink, 0, SDFDoc::e_strings_as_hex, nullptr, "%PDF-1.7", nullptr));
    const std::string& out = sink.m_data;
    const std::size_t at = out.rfind("startxref\r");
    ASSERT_NE(at, std::string::npos);
    // Eleven digits: the offset of the stream in the far file.
    EXPECT_GE(std::stoull(out.substr(at + 10)), FarSink::kStart);
  }
  {
    // An update of a file with a classic table keeps that form, unless its
    // offsets no longer fit: then its section is a stream.
    SDFDoc doc(src.data(), src.size());
    doc.CreateIndirectDict();
    FarSink sink;
    EXPECT_TRUE(doc.GetImpl().SaveToStreamImpl(sink, 0, SDFDoc::e_incremental, nullptr, "%PDF-1.7", nullptr));
    EXPECT_EQ(sink.m_data.find("\rxref\r"), std::string::npos);
    EXPECT_NE(sink.m_data.find("/XRef"), std::string::npos);
  }
}

}  // namespace
}  // namespace zel::SDF

namespace zel::SDF {
namespace {

// An output that takes `limit` bytes and then offers no more room.
class ShortSink : public Filters::MemoryFilter {
 public:
  explicit ShortSink(UInt64 limit) : Filters::MemoryFilter(64, false), m_limit(limit) {}
  UInt64 Size() override {
    const UInt64 used = Count();
    return used >= m_limit ? 0 : std::min(Filters::MemoryFilter::Size(), m_limit - used);
  }

 private:
  UInt64 m_limit;
};

// A save that fails after packing leaves every entry as it was: no object
// stays a member of a stream that was never written, no generation number
// is an index into one, and the streams made for it are gone.
TEST(ObjectStreams, AFailedSaveUndoesThePacking) {
  for (UInt64 limit : {UInt64{20}, UInt64{2000}}) {
    SCOPED_TRACE(limit);
    const std::string src = ManyObjectsPdf();
    SDFDoc doc(src.data(), src.size());
    const UInt32 size = doc.XRefSize();
    std::vector<std::pair<UInt32, UInt32>> before;  // kind, generation
    for (UInt32 i = 1; i < size; ++i)
      before.emplace_back(doc.FindEntry(i)->GetEntryKind(), doc.FindEntry(i)->GetGenNumFull());
    ShortSink sink(limit);
    EXPECT_THROW(doc.SaveToFilter(sink, SDFDoc::e_strings_as_hex), Common::Exception);
    EXPECT_EQ(doc.XRefSize(), size);
    for (UInt32 i = 1; i < size; ++i) {
      EXPECT_EQ(doc.FindEntry(i)->GetEntryKind(), before[i - 1].first) << i;
      EXPECT_EQ(doc.FindEntry(i)->GetGenNumFull(), before[i - 1].second) << i;
    }
    // The next save is whole and sound.
    const std::string out = SaveToString(doc, SDFDoc::e_classic_xref);
    SDFDoc re(out.data(), out.size());
    EXPECT_FALSE(re.IsRepaired());
    EXPECT_EQ(CompareDocs(doc, re), "");
  }
}

}  // namespace
}  // namespace zel::SDF
