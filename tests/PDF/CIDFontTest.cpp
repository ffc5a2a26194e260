// CID fonts (W, DW, W2, DW2, CIDToGIDMap, the CFF test) and Type 0 fonts
// (encoding CMaps, Unicode through ToUnicode, the collection's UCS2 CMap or
// the supplement, broken descendants), on fonts built in small documents.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontTestDocs.h"
#include "PDF/Font.h"
#include "PDF/Font/CIDFont.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/Type0Font.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "support/TestData.h"

namespace zel {
namespace PDF {
namespace {

using fonttest::MakeFontDoc;
using fonttest::ThrownMessage;
using fonttest::StreamBody;

constexpr const char* kDescriptor = "<< /Type /FontDescriptor /FontName /Cid /Flags 4 /FontBBox [0 0 1000 1000] >>";

// A CIDFontType2 dictionary (object 10, descriptor 11) with extra entries.
RefCountedPtr<SDF::SDFDoc> CIDDoc(const std::string& entries, const std::map<int, StreamBody>& streams = {},
                                  const std::string& descriptor = kDescriptor) {
  return MakeFontDoc({{10, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Cid /FontDescriptor 11 0 R "
                               "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " +
                               entries + " >>"},
                      {11, descriptor}},
                     streams);
}

Fnt::CIDFont& CIDOf(const Font& f) { return *dynamic_cast<Fnt::CIDFont*>(f.GetImpl()); }

// A Type 0 font (object 5) over the descendant (object 10) given.
RefCountedPtr<SDF::SDFDoc> Type0Doc(const std::string& type0_entries, const std::string& desc_entries,
                                    const std::map<int, StreamBody>& streams = {},
                                    const std::string& ordering = "Identity",
                                    const std::string& descriptor = kDescriptor) {
  return MakeFontDoc({{5, "<< /Type /Font /Subtype /Type0 /BaseFont /Comp " + type0_entries + " >>"},
                      {10, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Comp /FontDescriptor 11 0 R "
                           "/CIDSystemInfo << /Registry (Adobe) /Ordering (" +
                               ordering + ") /Supplement 0 >> " + desc_entries + " >>"},
                      {11, descriptor}},
                     streams);
}

std::u16string UnicodeOf(const Font& f, UInt32 code, bool* ok = nullptr, Int32 capacity = 8) {
  std::vector<Unicode> units(capacity);
  Int32 count = 0;
  const bool found = f.MapToUnicode(code, units.data(), capacity, count, true);
  if (ok) *ok = found;
  return std::u16string(units.begin(), units.begin() + count);
}

TEST(CIDFontTest, WidthsFromWAndDW) {
  struct Case {
    const char* entries;
    std::vector<std::pair<UInt32, double>> widths;
    size_t ranges;
    double max_width;
  } cases[] = {
      {"", {{0, 1000}, {70000, 1000}}, 0, 0},
      {"/DW 250.9", {{3, 250}}, 0, 0},
      {"/W [10 [500 500 600]]", {{9, 1000}, {10, 500}, {11, 500}, {12, 600}, {13, 1000}}, 2, 600},
      // The first definition of a CID wins.
      {"/W [5 20 700 10 [300]]", {{10, 700}, {20, 700}, {21, 1000}}, 1, 700},
      // An empty range adds nothing.
      {"/W [1 0 500] /DW 0", {{0, 0}, {1, 0}}, 0, 0},
      // Equal widths that touch join; fractional widths stay.
      {"/W [1 2 333.5 3 [333.5] 4 9 333.5]", {{1, 333.5}, {9, 333.5}, {10, 1000}}, 1, 333.5},
      // The last CID of the key space does not wrap the range end.
      {"/W [4294967290 4294967295 640]", {{4294967290u, 640}, {4294967294u, 640}, {7, 1000}}, 1, 640},
      // Negative and huge keys and DW saturate instead of wrapping.
      {"/W [-5 2 410] /DW 99999999999", {{0, 410}, {2, 410}, {3, 2147483647.0}}, 1, 410},
      {"/W [0 [-20]]", {{0, -20}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    auto doc = CIDDoc(c.entries);
    Font f(doc->GetObj(10));
    ASSERT_EQ(f.GetType(), Font::e_CIDType2);
    for (const auto& [cid, w] : c.widths) EXPECT_EQ(f.GetWidth(cid), w) << cid;
    EXPECT_EQ(CIDOf(f).GetWidthMap().size(), c.ranges);
    EXPECT_EQ(f.GetMaxWidth(), c.max_width);
  }
}

TEST(CIDFontTest, HugeWArraysStayOneRange) {
  std::string widths = "/W [0 [";
  for (int i = 0; i < 200000; ++i) widths += "500 ";
  widths += "] 300000 [";
  for (int i = 0; i < 1000; ++i) widths += i % 2 ? "400 " : "600 ";
  widths += "]]";
  auto doc = CIDDoc(widths);
  Font f(doc->GetObj(10));
  EXPECT_EQ(f.GetWidth(199999), 500);
  EXPECT_EQ(f.GetWidth(200000), 1000);
  EXPECT_EQ(f.GetWidth(300999), 400);
  EXPECT_EQ(CIDOf(f).GetWidthMap().size(), 1001u);
}

TEST(CIDFontTest, BrokenDictionariesFailTheConstruction) {
  struct Case {
    const char* entries;
    const char* message;
  } cases[] = {
      {"/W [5 3 500]", "Range start must be less than or equal to end"},
      {"/W [1 2]", "Array::GetAt - Index is out of range"},
      {"/W [1 [500] 7]", "Array::GetAt - Index is out of range"},
      {"/W [1 /Two 3]", "GetAt() can't be invoked on Obj of this type."},
      {"/W [1 [500 /Six]]", "GetNumber() can't be invoked on Obj of this type."},
      {"/W2 [1 2 -1000 500]", "Array::GetAt - Index is out of range"},
      {"/W2 [9 7 -1000 500 880]", "Range start must be less than or equal to end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    auto doc = CIDDoc(c.entries);
    EXPECT_EQ(ThrownMessage([&] { Font f(doc->GetObj(10)); }), c.message);
  }
}

TEST(Type0FontTest, DescendantWithoutDescriptorIsReadByName) {
  // As in Shift-JIS sample files: a non-embedded Japan1 font that carries no
  // FontDescriptor still maps its two-byte codes to CIDs and Unicode.
  auto doc = MakeFontDoc({{5, "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3 /Encoding /90ms-RKSJ-H "
                              "/DescendantFonts [10 0 R] >>"},
                          {10, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /HeiseiMin-W3 "
                               "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /DW 1000 >>"}});
  Font f(doc->GetObj(5));
  EXPECT_FALSE(f.IsEmbedded());
  EXPECT_FALSE(f.IsSimple());
  // 0x93FA is U+65E5 in the Shift-JIS of the 90ms CMap.
  const Byte bytes[] = {0x93, 0xFA, 0x41};
  UInt32 code = 0, cid = 0;
  ASSERT_EQ(f.MapToCID(bytes, 3, code, cid), 2);
  EXPECT_EQ(code, 0x93FAu);
  EXPECT_EQ(UnicodeOf(f, 0x93FA), u"\x65E5");
  EXPECT_EQ(f.GetWidth(0x93FA), 1000);
  // The descriptor made for it lives outside the font dictionary.
  EXPECT_EQ(doc->GetObj(10)->FindObj("FontDescriptor"), nullptr);
}

TEST(CIDFontTest, VerticalMetricsFromW2AndDW2) {
  struct Case {
    const char* entries;
    UInt32 cid;
    double w1y, v1x, v1y;
  } cases[] = {
      {"", 1, -1000, 500, 880},
      {"/W [1 [777]]", 1, -1000, 388, 880},
      {"/DW2 [900 -1100]", 1, -1100, 500, 900},
      {"/DW2 [900 -1100 5]", 1, -1000, 500, 880},  // three elements: the defaults
      {"/W2 [10 [-500 250 800 -600 260 810]]", 11, -600, 260, 810},
      {"/W2 [10 [-500 250 800 -600]]", 11, -1000, 500, 880},  // an incomplete triple is dropped
      {"/W2 [10 [-500 250]]", 10, -1000, 500, 880},           // two elements: nothing
      {"/W2 [20 30 -700.9 300 900]", 30, -700, 300, 900},
      {"/W2 [20 30 -700 300 900 25 [-1 2 3]]", 25, -700, 300, 900},  // the first definition wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    auto doc = CIDDoc(c.entries);
    Font f(doc->GetObj(10));
    double vx = 0, vy = 0;
    EXPECT_EQ(f.GetVerticalAdvance(c.cid, vx, vy), c.w1y);
    EXPECT_EQ(vx, c.v1x);
    EXPECT_EQ(vy, c.v1y);
  }
}

TEST(CIDFontTest, CIDToGIDMapAndGlyphIndices) {
  const std::string program = fonttest::ReadFile(fonttest::kDejaVuSans);
  if (program.empty()) GTEST_SKIP() << "DejaVuSans not installed";
  const std::string embedded =
      "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [0 0 1000 1000] /FontFile2 12 0 R >>";
  const std::map<int, StreamBody> streams = {{12, {" /Length1 " + std::to_string(program.size()), program}},
                                             {13, {"", std::string("\x00\x24\x00\x25\x07", 5)}}};
  {
    // Five bytes: two glyph indices, the odd byte dropped.
    auto doc = CIDDoc("/CIDToGIDMap 13 0 R", streams, embedded);
    Font f(doc->GetObj(10));
    EXPECT_EQ(CIDOf(f).GetCIDToGIDMap(), (std::vector<UInt16>{0x24, 0x25}));
    EXPECT_FALSE(f.GetImpl()->IsCIDToGIDMapIdentity());
    UInt32 g = 99;
    EXPECT_TRUE(f.GetGlyphIndex(1, g));
    EXPECT_EQ(g, 0x25u);
    EXPECT_FALSE(f.GetGlyphIndex(2, g));
    EXPECT_EQ(g, 0u);
    std::vector<Byte> ops;
    std::vector<double> pts;
    EXPECT_TRUE(f.GetGlyphPath(0, ops, pts));  // CID 0 draws glyph 0x24, "A"
    EXPECT_FALSE(ops.empty());
    EXPECT_FALSE(f.GetGlyphPath(2, ops, pts));
  }
  {
    auto doc = CIDDoc("/CIDToGIDMap /Identity", streams, embedded);
    Font f(doc->GetObj(10));
    EXPECT_TRUE(f.GetImpl()->IsCIDToGIDMapIdentity());
    UInt32 g = 0;
    EXPECT_TRUE(f.GetGlyphIndex(0x1234, g));
    EXPECT_EQ(g, 0x1234u);
  }
  {
    // Without a program there is no face: glyph 0 and false.
    auto doc = CIDDoc("/CIDToGIDMap 13 0 R", streams);
    Font f(doc->GetObj(10));
    UInt32 g = 7;
    EXPECT_FALSE(f.GetGlyphIndex(1, g));
    EXPECT_EQ(g, 0u);
  }
}

TEST(CIDFontTest, CFFTestOrderingAndRefusals) {
  struct Case {
    const char* file_key;
    const char* subtype;
    bool cff;
  } cases[] = {
      {"FontFile3", "/Subtype /CIDFontType0C", true},
      {"FontFile3", "/Subtype /OpenType", false},
      {"FontFile3", "", false},
      {"FontFile2", "/Subtype /CIDFontType0C", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file_key) + c.subtype);
    auto doc = CIDDoc("", {{12, {std::string(" ") + c.subtype, "xx"}}},
                      std::string("<< /Type /FontDescriptor /FontName /Cid /Flags 4 /") + c.file_key + " 12 0 R >>");
    Font f(doc->GetObj(10));
    EXPECT_EQ(f.IsCFF(), c.cff);
    EXPECT_EQ(f.GetImpl()->GetCIDOrdering(), "Identity");
  }
  auto doc = CIDDoc("");
  Font f(doc->GetObj(10));
  Unicode u[2];
  Int32 n = 0;
  EXPECT_EQ(ThrownMessage([&] { f.MapToUnicode(1, u, 2, n, true); }), "MapToUnicode() can't be applied to CIDFont font.");
  EXPECT_EQ(ThrownMessage([&] { f.GetImpl()->GetEncoding(); }), "GetEncoding() can't be applied to CIDFont font.");
  EXPECT_EQ(f.GetMissingWidth(), 1000);
}

TEST(CIDFontTest, CreatedFontsRecordAskedWidthsInW) {
  auto doc = CIDDoc("/_CharSet (x) /W [1 [400]]");
  Font f(doc->GetObj(10));
  EXPECT_EQ(f.GetWidth(1), 400);
  const double w = f.GetWidth(7);
  SDF::Obj* arr = doc->GetObj(10)->FindObj("W");
  ASSERT_EQ(arr->Size(), 4u);
  EXPECT_EQ(arr->GetAt(2)->GetNumber(), 7);
  EXPECT_EQ(arr->GetAt(3)->GetAt(0)->GetNumber(), w);
  EXPECT_EQ(f.GetWidth(7), w);  // asked again, not appended again
  EXPECT_EQ(arr->Size(), 4u);
}

TEST(Type0FontTest, IdentityEncodingsAndWritingMode) {
  for (bool vertical : {false, true}) {
    auto doc = Type0Doc(std::string("/Encoding /Identity-") + (vertical ? "V" : "H") + " /DescendantFonts [10 0 R]",
                        "/W [258 [640]] /W2 [258 [-900 320 870]]");
    Font f(doc->GetObj(5));
    ASSERT_EQ(f.GetType(), Font::e_Type0);
    EXPECT_FALSE(f.IsSimple());
    EXPECT_EQ(f.IsHorizontalMode(), !vertical);
    EXPECT_EQ(f.GetDescendant().IsHorizontalMode(), !vertical);
    const Byte bytes[] = {0x01, 0x02, 0x00};
    UInt32 code = 0, cid = 0;
    EXPECT_EQ(f.MapToCID(bytes, 3, code, cid), 2);
    EXPECT_EQ(code, 0x0102u);
    EXPECT_EQ(cid, 0x0102u);
    EXPECT_EQ(f.MapToCID(bytes + 2, 1, code, cid), 1);  // a last odd byte is a code of its own
    EXPECT_EQ(f.GetWidth(0x0102), 640);
    double vx = 0, vy = 0;
    EXPECT_EQ(f.GetVerticalAdvance(0x0102, vx, vy), -900);
    EXPECT_EQ(vx, 320);
    EXPECT_EQ(f.GetDescriptor(), doc->GetObj(11));
    EXPECT_EQ(f.GetName(), "Comp");
    EXPECT_EQ(ThrownMessage([&] { f.GetImpl()->GetEncoding(); }), "GetEncoding() can't be applied to Type0 font.");
  }
}

TEST(Type0FontTest, PredefinedCMapsGiveCIDsAndUnicode) {
  // U+3042 is CID 843 in Adobe-Japan1.
  auto doc = Type0Doc("/Encoding /UniJIS-UCS2-H /DescendantFonts [10 0 R]", "/W [843 [777]]", {}, "Japan1");
  Font f(doc->GetObj(5));
  const Byte bytes[] = {0x30, 0x42, 0x00, 0x41};
  UInt32 code = 0, cid = 0;
  ASSERT_EQ(f.MapToCID(bytes, 4, code, cid), 2);
  EXPECT_EQ(code, 0x3042u);
  EXPECT_EQ(cid, 843u);
  EXPECT_EQ(f.MapToCID(0x3042), 843u);
  EXPECT_EQ(f.GetWidth(0x3042), 777);
  bool ok = false;
  // No ToUnicode: the collection's UCS2 CMap maps the CID.
  EXPECT_EQ(UnicodeOf(f, 0x3042, &ok), u"\x3042");
  EXPECT_TRUE(ok);
  EXPECT_EQ(UnicodeOf(f, 0x0041), u"A");
  auto* t0 = dynamic_cast<Fnt::Type0Font*>(f.GetImpl());
  ASSERT_NE(t0, nullptr);
  EXPECT_EQ(t0->GetCollectionName(), "Adobe-Japan1");

  // A named encoding that does not exist: one byte per code, CID 0.
  auto none = Type0Doc("/Encoding /No-Such-CMap /DescendantFonts [10 0 R]", "", {}, "Japan1");
  Font g(none->GetObj(5));
  EXPECT_TRUE(g.IsSimple());
  EXPECT_TRUE(g.IsHorizontalMode());
  EXPECT_EQ(g.MapToCID(bytes, 4, code, cid), 1);
  EXPECT_EQ(cid, 0u);
  EXPECT_EQ(g.MapToCID(0x3042), 0u);
}

TEST(Type0FontTest, UnicodeFromToUnicodeRangesAndArrays) {
  const std::string to_unicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "3 beginbfrange\n<0001> <0003> <0041>\n<0010> <0012> [<0066006C> <D83DDE00> <0031>]\n"
      "<0020> <0021> <F730>\nendbfrange\n"
      "2 beginbfchar\n<0030> <00660066006C>\n<0031> <0041>\nendbfchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  auto doc = Type0Doc("/Encoding /Identity-H /DescendantFonts [10 0 R] /ToUnicode 20 0 R", "",
                      {{20, {"", to_unicode}}});
  Font f(doc->GetObj(5));
  struct Case {
    UInt32 code;
    std::u16string text;
    bool ok;
  } cases[] = {
      {0x0001, u"A", true},
      {0x0003, u"C", true},
      {0x0010, u"fl", true},
      {0x0011, u"\xD83D\xDE00", true},
      {0x0012, u"1", true},
      {0x0020, u"0", true},  // U+F730, an oldstyle figure, folds to "0"
      {0x0021, u"1", true},
      {0x0030, u"ffl", true},
      {0x0123, u"\xE123", false},  // Adobe-Identity has no UCS2 CMap: a placeholder
      {0x2000, u"\xFFFD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    bool ok = false;
    EXPECT_EQ(UnicodeOf(f, c.code, &ok), c.text);
    EXPECT_EQ(ok, c.ok);
  }
  // A mapping longer than the buffer: only what was written is reported.
  Unicode units[2] = {0, 0};
  Unicode rep = 0;
  Int32 count = 0;
  EXPECT_TRUE(f.GetImpl()->MapToUnicode(0x0030, &rep, units, 2, count, true));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(rep, u'f');
  // The representative of a surrogate pair is the code when nothing else follows.
  EXPECT_TRUE(f.GetImpl()->MapToUnicode(0x0011, &rep, units, 2, count, true));
  EXPECT_EQ(rep, 0x0011);
}

TEST(Type0FontTest, ToUnicodeSupplement) {
  auto doc = Type0Doc(
      "/Encoding /Identity-H /DescendantFonts [10 0 R] "
      "/__toUnicodeSup << /0041 65.6 /00010000 (\xC3\xA9t\xC3\xA9) /0042 128512 /0043 () >>",
      "");
  Font f(doc->GetObj(5));
  bool ok = false;
  EXPECT_EQ(UnicodeOf(f, 0x41, &ok), u"B");
  EXPECT_TRUE(ok);
  EXPECT_EQ(UnicodeOf(f, 0x10000, &ok), u"\xE9t\xE9");
  EXPECT_TRUE(ok);
  EXPECT_EQ(UnicodeOf(f, 0x42, &ok), u"\xD83D\xDE00");
  EXPECT_EQ(UnicodeOf(f, 0x43, &ok), u"\xE043");  // an empty string maps nothing
  EXPECT_FALSE(ok);
}

// A ToUnicode entry that cannot be read leaves the collection's UCS2 CMap in
// charge; it keeps answering first after SetToUnicode, which otherwise
// installs the new ToUnicode CMap at once.
TEST(Type0FontTest, BrokenAndReplacedToUnicode) {
  auto doc = Type0Doc("/Encoding /UniJIS-UCS2-H /DescendantFonts [10 0 R] /ToUnicode 20 0 R", "",
                      {{20, {"", "1 beginbfchar <3042> <> endbfchar"}},
                       {21, {"", "1 beginbfchar <3042> <005A> endbfchar"}}},
                      "Japan1");
  Font f(doc->GetObj(5));
  bool ok = false;
  EXPECT_EQ(UnicodeOf(f, 0x3042, &ok), u"\x3042");
  EXPECT_TRUE(ok);
  // An unmapped code has CID 0, which the UCS2 CMap maps to U+FFFD.
  EXPECT_EQ(UnicodeOf(f, 0xE000, &ok), u"\xFFFD");
  EXPECT_TRUE(ok);
  f.GetImpl()->SetToUnicode(doc->GetObj(21));
  EXPECT_EQ(doc->GetObj(5)->FindObj("ToUnicode"), doc->GetObj(21));
  EXPECT_EQ(UnicodeOf(f, 0x3042, &ok), u"\x3042");

  auto identity = Type0Doc("/Encoding /Identity-H /DescendantFonts [10 0 R]", "",
                           {{21, {"", "1 beginbfchar <0041> <005A> endbfchar"}}});
  Font g(identity->GetObj(5));
  EXPECT_EQ(UnicodeOf(g, 0x41, &ok), u"\xE041");
  EXPECT_FALSE(ok);
  g.GetImpl()->SetToUnicode(identity->GetObj(21));
  EXPECT_EQ(UnicodeOf(g, 0x41, &ok), u"Z");
  EXPECT_TRUE(ok);
}

TEST(Type0FontTest, MissingOrBrokenDescendants) {
  struct Case {
    const char* type0_entries;
    const char* descriptor;
    const char* message;
  } cases[] = {
      {"/Encoding /Identity-H", kDescriptor, "The dictionary does not contain required key: DescendantFonts"},
      {"/DescendantFonts [10 0 R]", kDescriptor, "The dictionary does not contain required key: Encoding"},
      {"/Encoding /Identity-H /DescendantFonts []", kDescriptor, "Array::GetAt - Index is out of range"},
      {"/Encoding /Identity-H /DescendantFonts [5 0 R]", kDescriptor, "Wrong type of the descendant font"},
      {"/Encoding /Identity-H /DescendantFonts [11 0 R]", kDescriptor,
       "The dictionary does not contain required key: Subtype"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type0_entries);
    auto doc = Type0Doc(c.type0_entries, "", {}, "Identity", c.descriptor);
    EXPECT_EQ(ThrownMessage([&] { Font f(doc->GetObj(5)); }), c.message);
  }
  auto simple = MakeFontDoc({{5, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [6 0 R] >>"},
                             {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  EXPECT_EQ(ThrownMessage([&] { Font f(simple->GetObj(5)); }), "Wrong type of the descendant font");
}

TEST(Type0FontTest, EncodingsThatUseThemselvesOrAreBroken) {
  // An embedded encoding whose UseCMap names itself keeps its own mappings;
  // a broken one leaves the font without encoding CMap.
  const std::string program = "1 begincidrange <0000> <00FF> 100 endcidrange";
  auto doc = Type0Doc("/Encoding 20 0 R /DescendantFonts [10 0 R]", "",
                      {{20, {" /Type /CMap /UseCMap 20 0 R", program}}, {21, {"", "1 beginbfchar <01> endbfchar"}}});
  Font f(doc->GetObj(5));
  EXPECT_EQ(f.MapToCID(0x0005), 105u);
  EXPECT_FALSE(f.IsSimple());
  // A string ending inside a two-byte code: the code is read with a zero
  // byte, but only the byte that is there is consumed.
  const Byte last[] = {0x00, 0x07};
  UInt32 code = 9, cid = 9;
  EXPECT_EQ(f.MapToCID(last, 1, code, cid), 1);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(cid, 100u);
  EXPECT_EQ(f.MapToCID(last, 2, code, cid), 2);
  EXPECT_EQ(cid, 107u);
  auto broken = Type0Doc("/Encoding 21 0 R /DescendantFonts [10 0 R]", "",
                         {{21, {"", "1 begincidchar <01> 5 endbfchar"}}});
  Font g(broken->GetObj(5));
  EXPECT_TRUE(g.IsSimple());
  EXPECT_EQ(g.MapToCID(1), 0u);
}

// A font without program whose descendant is named GGothicBBBPro, over an
// identity encoding, finds its outlines by CID when its substitute bears the
// descendant's name, although its codes map to Unicode; otherwise it finds
// them by Unicode. The substitute here is a registered file: glyph 1 is a
// box (U+0041), glyph 2 a triangle (U+0042), and code 1 maps to U+0042.
TEST(Type0FontTest, SubstitutesInCIDOrderAreReadByCID) {
  const std::string file = testing_support::TestDataPath("fonts/cid-order-font.ttf");
  struct Case {
    const char* name;
    const char* subtype;
    const char* encoding;
    size_t points;
  } cases[] = {
      {"GGothicBBBPro-Medium", "CIDFontType0", "Identity-H", 5},  // by CID: the box (closed)
      {"GGothicBBBPro-Medium", "CIDFontType0", "Identity-V", 5},
      {"GGothicBBBPro-Bold", "CIDFontType0", "Identity-H", 4},    // another name: by Unicode, the triangle
      {"GGothicBBBPro-Medium", "CIDFontType2", "Identity-H", 4},  // only CFF descendants
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.subtype + " " + c.encoding);
    Fnt::ClearSubstFontFileRegistry();
    Fnt::RegisterSubstFontFile(c.name, "Regular", UString(StringRef(file)), 0);
    const std::string name = c.name;
    auto doc = MakeFontDoc(
        {{5, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /" + c.encoding +
                 " /DescendantFonts [10 0 R] /ToUnicode 20 0 R >>"},
         {10, "<< /Type /Font /Subtype /" + std::string(c.subtype) + " /BaseFont /" + name +
                  " /FontDescriptor 11 0 R /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"},
         {11, "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [0 0 1000 1000] >>"}},
        {{20, {"", "1 beginbfchar <0001> <0042> endbfchar"}}});
    Font f(doc->GetObj(5));
    ASSERT_FALSE(f.IsEmbedded());
    // The first request already finds the glyph as every later one does.
    std::vector<Byte> ops;
    std::vector<double> pts;
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(f.GetGlyphPath(1, ops, pts));
      EXPECT_EQ(pts.size() / 2, c.points);
    }
    EXPECT_EQ(f.GetDescendant().GetImpl()->GetSubstKind(), FontImpl::SubstKind::e_file_face);
  }
  Fnt::ClearSubstFontFileRegistry();
}

TEST(Type0FontTest, VisibleGlyphsOfAnEmbeddedProgram) {
  const std::string program = fonttest::ReadFile(fonttest::kDejaVuSans);
  if (program.empty()) GTEST_SKIP() << "DejaVuSans not installed";
  const std::string tu =
      "1 beginbfchar <0003> <0020> endbfchar 1 beginbfrange <0024> <0025> <0041> endbfrange";
  auto doc = MakeFontDoc(
      {{5, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [10 0 R] "
           "/ToUnicode 20 0 R >>"},
       {10, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /FontDescriptor 11 0 R "
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity >>"},
       {11, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [0 0 1000 1000] /FontFile2 12 0 R >>"}},
      {{12, {"", program}}, {20, {"", tu}}});
  Font f(doc->GetObj(5));
  EXPECT_TRUE(f.IsEmbedded());
  Font d = f.GetDescendant();
  auto& cid = dynamic_cast<Fnt::CIDFont&>(*d.GetImpl());
  const std::set<UInt16> all = cid.GetVisibleGlyphIDs(f, false);
  const std::set<UInt16> inked = cid.GetVisibleGlyphIDs(f, true);
  EXPECT_TRUE(all.count(0) && all.count(3) && all.count(0x24));
  EXPECT_FALSE(inked.count(0) || inked.count(3));
  EXPECT_TRUE(inked.count(0x24));
  EXPECT_GT(inked.size(), 1000u);
  UInt32 g = 0;
  EXPECT_TRUE(f.GetGlyphIndex(0x24, g));
  EXPECT_EQ(g, 0x24u);
  std::vector<Byte> ops;
  std::vector<double> pts;
  EXPECT_TRUE(f.GetGlyphPath(0x24, ops, pts));
  EXPECT_EQ(ops.back(), 6);
  EXPECT_EQ(UnicodeOf(f, 0x25), u"B");
}

}  // namespace
}  // namespace PDF
}  // namespace zel
