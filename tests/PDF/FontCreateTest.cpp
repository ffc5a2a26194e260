// Fonts made from font files: creation, CMap texts, the CID-keyed CFF
// writer and the rebuild of subset fonts when a document is saved.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "FontSupport/FreeTypeLibrary.h"
#include "FontTestDocs.h"
#include "Common/UString.h"
#include "FontSupport/FontRequest.h"
#include "Filters/FilterReader.h"
#include "PDF/Font.h"
#include "PDF/Font/CMapWriters.h"
#include "PDF/Font/FontByName.h"
#include "PDF/Font/FontCreate.h"
#include "PDF/Font/FontGenerator.h"
#include "PDF/Font/CMap.h"
#include "PDF/Morlex.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "TType/CIDCFFGenerator.h"
#include "support/OwnProcess.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel {
namespace PDF {
namespace {

using fonttest::kDejaVuSans;
using fonttest::ReadFile;
using fonttest::RunTool;

// Type 2 charstrings store a whole number from -107 to 107 as one byte, the value plus 139, so 10
// is 149 and -3 is 136. Other rows use byte 255 and a 16.16 fixed number. With divisor 16, 10.04 *
// 16 = 160.64 rounds to 161, and 161/16 = 10.0625 is 0x000A1000. With divisor 0, 2.00001 * 65536 =
// 131072.66 is cut to 0x00020000, where rounding would give 0x00020001.
TEST(CIDCFFWriter, NumberOperandsRoundAndTruncate) {
  struct Case {
    UInt32 divisor;
    double x;
    std::vector<Byte> want;
  };
  const Case cases[] = {
      {16, 10.03, {149}},                         // grid 1/16: 10.0, an integer
      {16, 10.04, {255, 0x00, 0x0A, 0x10, 0x00}},  // 10.0625
      {0, 2.00001, {255, 0x00, 0x02, 0x00, 0x00}},  // truncated, not rounded
      {0, -3, {136}},
  };
  for (const Case& c : cases) {
    // A fresh generator for each row keeps earlier numbers out of Output(), which is compared
    // whole.
    CFF::CIDCFFGenerator gen;
    gen.UseScratchOutput();
    gen.SetRounding(c.divisor, c.divisor ? 1 : 0);
    gen.WriteType2Num(c.x);
    EXPECT_EQ(gen.Output(), c.want) << c.x;
  }
}

// Opens CFF bytes in FreeType: answers the glyph count, -1 on failure.
long FreeTypeGlyphs(const Byte* data, UInt32 length) {
  // FreeType reads a memory face straight from the caller's bytes without copying them, so data
  // must stay valid until FT_Done_Face.
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  FT_Face face = nullptr;
  // The value -1 stays when the face does not open, which sets a refused font apart from one that
  // opens with 0 glyphs.
  long n = -1;
  if (FT_New_Memory_Face(lib, data, length, 0, &face) == 0) {
    n = face->num_glyphs;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return n;
}

TEST(CIDCFFWriter, OutputLoadsInFreeType) {
  CFF::CIDCFFGenerator gen;
  // Glyph 0 comes first and has no outline, only an advance. The CID list handed to WriteCIDCFF
  // does not cover it, so one CID goes with two added glyphs.
  gen.AddGlyph({}, {}, 800);
  const std::vector<Byte> ops = {1, 2, 3, 6};
  // Ten values make five x, y pairs, which the four operations above share between them.
  const std::vector<double> pts = {10, 0, 500, 0, 500, -300, 400, -700, 10, -700};
  gen.AddGlyph(ops, pts, 600);
  UInt32 len = 0;
  // The second glyph gets CID 65. CIDs count from 0, so the font spans 0 to 65 and the expected
  // CIDCount is 66, though it holds just two glyphs.
  const Byte* cff = gen.WriteCIDCFF("Generic0-Regular", "Generic0", {65}, len);
  ASSERT_NE(cff, nullptr);
  // FreeType counts the glyphs of a CID-keyed font by CIDCount.
  EXPECT_EQ(FreeTypeGlyphs(cff, len), 66);
  // An empty CID list still makes a font; CIDCount 0.
  CFF::CIDCFFGenerator empty;
  empty.AddGlyph({}, {}, 800);
  cff = empty.WriteCIDCFF("Generic1-Regular", "Generic1", {}, len);
  ASSERT_NE(cff, nullptr);
  // Zero or more glyphs pass here; what fails is the -1 of a font that FreeType refuses to open.
  EXPECT_GE(FreeTypeGlyphs(cff, len), 0);
}

// The last argument of AppendCodeBytes is the byte length, which sets the number of hex digits.
// With four bytes a character past U+FFFF becomes a surrogate pair: 0x1F600 - 0x10000 = 0xF600,
// whose high ten bits 0x3D give D83D and low ten bits 0x200 give DE00.
TEST(CMapWriters, CodeBytesAndEncodingBlocks) {
  std::string s;
  Fnt::AppendCodeBytes(s, 0x41, 1);
  Fnt::AppendCodeBytes(s, 0x4E00, 2);
  Fnt::AppendCodeBytes(s, 0x1F600, 4);
  EXPECT_EQ(s, "<41><4E00><D83DDE00>");
  // 0x110000 is one past the last Unicode character, U+10FFFF, and has no surrogate pair.
  EXPECT_THROW(Fnt::AppendCodeBytes(s, 0x110000, 4), Common::Exception);

  // A code's position in the list is its CID, so the 0 in front takes CID 0 and real codes start
  // at CID 1.
  std::vector<UInt32> codes{0};
  for (UInt32 i = 0; i < 250; ++i) codes.push_back(0x100 + i);
  const std::string text = Fnt::CIDEncodingCMapText(codes, -1);
  // The 250 real codes are split into blocks of 100, 100 and 50 entries, as a CMap block may hold
  // at most 100. The last code is 0x100 + 249 = 0x01F9 with CID 250.
  EXPECT_NE(text.find("100 begincidchar\n<0100> 1\n"), std::string::npos);
  EXPECT_NE(text.find("50 begincidchar\n"), std::string::npos);
  EXPECT_NE(text.find("<01F9> 250\nendcidchar"), std::string::npos);
}

TEST(CMapWriters, IdentityTextsAndMerge) {
  // Both texts are constant, so their sizes are pinned; one added blank or changed line end would
  // show here.
  EXPECT_EQ(Fnt::IdentityToUnicodeText().size(), 415u);
  EXPECT_EQ(Fnt::BuiltInIdentityCMapText().size(), 718u);

  SDF::Dict sup;
  // Keys are codes in hex. A string value gives one UTF-16 unit per byte here, so "fi" becomes
  // 00660069, while a number value is a single character, written as a surrogate pair when it is
  // past U+FFFF.
  sup.PutNew<SDF::Str>("0041", reinterpret_cast<const Byte*>("fi"), 2);
  sup.PutNew<SDF::Number>("0100", 0x1F600);
  // Mixed line ends and a blank line go in on purpose. The merged block comes out with plain
  // newlines, its entries in code order (0041 falls between 0040 and 0050) and its count raised
  // from 2 to 4.
  const std::string cmap = "2 beginbfchar\r\n<0040> <0040>\n\n<0050> <0050>\nendbfchar\n";
  std::string out;
  ASSERT_TRUE(Fnt::MergeToUnicodeSupplementText(cmap, &sup, out));
  EXPECT_EQ(out, "4 beginbfchar\n<0040> <0040>\n<0041> <00660069>\n<0050> <0050>\n<0100> <D83DDE00>\nendbfchar\n");
  // A block header with no entries after it is refused with false instead of being merged.
  EXPECT_FALSE(Fnt::MergeToUnicodeSupplementText("02 beginbfchar\n", &sup, out));

  // On a document's ToUnicode stream the merged text replaces the data,
  // compressed, and reads back decoded.
  RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
  SDF::Indirect* stm = doc->CreateIndirectStream(StringRef(cmap));
  Fnt::MergeToUnicodeSupplement(stm, &sup);
  // An assertion, because the next line reads through this pointer.
  ASSERT_NE(stm->FindObj("Filter"), nullptr);
  EXPECT_STREQ(stm->FindObj("Filter")->GetName(), "FlateDecode");
  std::vector<Byte> merged;
  // The filter is held in a named variable because the reader works on it by reference and must
  // not outlive it.
  Filters::Filter::Ptr decoded = stm->GetDecodedStream();
  Filters::FilterReader reader(*decoded);
  reader.ReadAll(merged);
  EXPECT_EQ(std::string(merged.begin(), merged.end()),
            "4 beginbfchar\n<0040> <0040>\n<0041> <00660069>\n<0050> <0050>\n<0100> <D83DDE00>\nendbfchar\n");
}

// The built-in Identity CMap goes into a document as its stored compressed
// bytes under /FlateDecode and reads back as the CMap text.
TEST(CMapWriters, BuiltInIdentityCMapStreamReadsBackAsItsText) {
  // The stream is checked from both sides: the dictionary must name the filter, and decoding
  // through it must give exactly the text that BuiltInIdentityCMapText returns.
  RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
  SDF::Indirect* stm = Fnt::WriteBuiltInIdentityCMap(*doc);
  ASSERT_NE(stm->FindObj("Filter"), nullptr);
  EXPECT_STREQ(stm->FindObj("Filter")->GetName(), "FlateDecode");
  std::vector<Byte> text;
  Filters::Filter::Ptr decoded = stm->GetDecodedStream();
  Filters::FilterReader(*decoded).ReadAll(text);
  EXPECT_EQ(std::string(text.begin(), text.end()), Fnt::BuiltInIdentityCMapText());
}

// A glyph of a character past U+FFFF reads back as that character: its
// surrogate pair, not the low 16 bits of its code.
TEST(CMapWriters, GlyphToUnicodeKeepsSupplementaryCharacters) {
  // The three entries take three paths. 0x41 is written as it is, the ligature U+FB01 is spelled
  // out as f and i, and 0x1D5BA - 0x10000 = 0xD5BA splits into 0x35 and 0x1BA, giving D835 DDBA.
  const Fnt::GlyphUnicodeMap map{{3, 0x41}, {7, 0xFB01}, {9, 0x1D5BA}};
  const std::string t = Fnt::GlyphToUnicodeText(map, "F1");
  EXPECT_NE(t.find("3 beginbfchar\n<0003> <0041>\n<0007> <00660069>\n<0009> <D835DDBA>\nendbfchar"),
            std::string::npos)
      << t;
}

// A used code is stored as one number: its byte length times 2^32, plus the code. The hand-made
// third entry has length 9 and code 5. It is skipped and the two valid entries around it in the
// array are still decoded.
TEST(CMapWriters, UsedCodesDecodeAndSkipBadLengths) {
  SDF::Array subst;
  subst.PushBackNew<SDF::Number>(Fnt::UsedCodeValue(0x41, 1));
  subst.PushBackNew<SDF::Number>(Fnt::UsedCodeValue(0x4E00, 2));
  subst.PushBackNew<SDF::Number>(9.0 * 4294967296.0 + 5);  // length 9: no code
  const Fnt::CodeMap codes = Fnt::DecodeUsedCodes(&subst);
  EXPECT_EQ(codes, (Fnt::CodeMap{{0x41, 1}, {0x4E00, 2}}));
}

// Holds the bytes of one installed font for the tests that build on it. A skip in SetUp keeps the
// test body from running, so the tests can take m_font as non-empty.
class FontCreateDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    m_font = ReadFile(kDejaVuSans);
    if (m_font.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  }
  // Points into m_font, so it is valid as long as the fixture is and m_font is left unchanged.
  const Byte* Data() const { return reinterpret_cast<const Byte*>(m_font.data()); }
  std::string m_font;
};

// Two calls with the same bytes and options must end at one font dictionary, so a document does
// not carry the same program twice. The resolved objects are compared by address.
TEST_F(FontCreateDoc, SameDataGivesOneFont) {
  RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
  Font a = Fnt::StreamCreate(*doc, Data(), m_font.size(), true, false);
  Font b = Fnt::StreamCreate(*doc, Data(), m_font.size(), true, false);
  EXPECT_EQ(a.GetSDFObj()->Resolve(), b.GetSDFObj()->Resolve());
  SDF::Obj* fd = a.GetSDFObj()->Resolve();
  EXPECT_STREQ(fd->FindObj("BaseFont")->GetName(), "DejaVuSans");
  EXPECT_STREQ(fd->FindObj("Encoding")->GetName(), "WinAnsiEncoding");
  EXPECT_EQ(fd->FindObj("Widths")->Size(), 256u);
  SDF::Obj* file = a.GetDescriptor()->FindObj("FontFile2");
  ASSERT_NE(file, nullptr);
  // Length1 is the size of the program before compression, hence the full file size although the
  // stream itself is Flate-coded.
  EXPECT_EQ(file->FindObj("Length1")->GetNumber(), static_cast<double>(m_font.size()));
  EXPECT_STREQ(file->FindObj("Filter")->GetName(), "FlateDecode");
  // The last argument was false here. SubsetFontsAreRebuiltWhenSaved passes true and finds _Subst
  // in the dictionary.
  EXPECT_EQ(fd->FindObj("_Subst"), nullptr);
  EXPECT_THROW(Fnt::StreamCreate(*doc, Data(), 0, true, false), Common::Exception);
  // The first 100 bytes are a cut-off font program, which must be refused just like an empty one.
  EXPECT_THROW(Fnt::StreamCreate(*doc, Data(), 100, true, false), Common::Exception);
}

// The same bytes give two separate fonts when the encodings differ, since a code means a character
// in one and a glyph index in the other.
TEST_F(FontCreateDoc, CompositeFontsOfBothEncodings) {
  RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
  Font u = Fnt::CreateCIDTrueTypeFont(*doc, Data(), m_font.size(), true, true, Fnt::e_Unicode);
  Font g = Fnt::CreateCIDTrueTypeFont(*doc, Data(), m_font.size(), true, true, Fnt::e_GlyphIndex);
  EXPECT_NE(u.GetSDFObj()->Resolve(), g.GetSDFObj()->Resolve());
  SDF::Obj* ud = u.GetSDFObj()->Resolve();
  SDF::Obj* cid = ud->FindObj("DescendantFonts")->GetAt(0)->Resolve();
  // Unicode codes need a table from code to glyph, so the map is a stream. For the glyph-index
  // font further down the code already is the glyph, and the name Identity is enough.
  EXPECT_TRUE(cid->FindObj("CIDToGIDMap")->IsStream());
  EXPECT_TRUE(ud->FindObj("_Subst")->IsArray());
  // The program is stored without a filter in this font, which also carries _Subst.
  EXPECT_EQ(cid->FindObj("FontDescriptor")->FindObj("FontFile2")->FindObj("Filter"), nullptr);
  // Both ToUnicode maps parse and map back.
  auto um = Fnt::CMap::Create(ud->FindObj("ToUnicode"));
  Unicode units[4];
  Int32 count = 0;
  ASSERT_TRUE(um->MapToUnicode(0x4E, units, 4, count));
  EXPECT_EQ(units[0], 0x4E);
  SDF::Obj* gd = g.GetSDFObj()->Resolve();
  EXPECT_STREQ(gd->FindObj("DescendantFonts")->GetAt(0)->FindObj("CIDToGIDMap")->GetName(), "Identity");
  auto gm = Fnt::CMap::Create(gd->FindObj("ToUnicode"));
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(lib, Data(), m_font.size(), 0, &face), 0);
  // FreeType gives the glyph indexes independently of the code under test. They are plain numbers,
  // so the face can be closed before they are used.
  const UInt32 gid_a = FT_Get_Char_Index(face, 'A');
  const UInt32 gid_fi = FT_Get_Char_Index(face, 0xFB01);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  ASSERT_TRUE(gm->MapToUnicode(gid_a, units, 4, count));
  EXPECT_EQ(units[0], 'A');
  // Index 0 means that the installed font has no fi ligature, and then there is nothing to check.
  if (gid_fi) {
    ASSERT_TRUE(gm->MapToUnicode(gid_fi, units, 4, count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(units[0], 'f');
    EXPECT_EQ(units[1], 'i');
  }
}

// A font whose only map is the Windows symbol one (glyphs at U+F020..U+F0FF)
// is still reached at the plain codes through the CIDToGIDMap.
TEST(FontCreate, SymbolOnlyFontMapsPlainCodesThroughItsSymbolMap) {
  const std::string font = fonttest::ReadFile(testing_support::TestDataPath("fonts/symbol-wingdings.ttf"));
  // This font comes with the test data, so its absence is a failure and not a skip as with DejaVu
  // Sans.
  ASSERT_FALSE(font.empty());
  RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
  Font f = Fnt::CreateCIDTrueTypeFont(*doc, reinterpret_cast<const Byte*>(font.data()), font.size(), true, false,
                                      Fnt::e_Unicode);
  SDF::Obj* cid = f.GetSDFObj()->Resolve()->FindObj("DescendantFonts")->GetAt(0)->Resolve();
  SDF::Obj* map = cid->FindObj("CIDToGIDMap")->Resolve();
  ASSERT_TRUE(map->IsStream());
  std::vector<Byte> gids;
  Filters::FilterReader(map->GetDecodedStream().get()).ReadAll(gids);
  ASSERT_EQ(gids.size(), 65536u * 2);
  // The map holds two bytes per CID, high byte first: the glyph of 0x41 is at bytes 130 and 131.
  auto gid = [&](UInt32 c) { return (UInt32(gids[2 * c]) << 8) | gids[2 * c + 1]; };
  EXPECT_NE(gid(0x41), 0u);  // A, listed as U+F041
  EXPECT_NE(gid(0x42), 0u);
  // Different glyphs for A and B show that the codes are not all sent to one fallback glyph.
  EXPECT_NE(gid(0x41), gid(0x42));
  EXPECT_EQ(gid(0x43), 0u);  // the font has no C
}

// A one-page document showing `content` with font F1.
void AddPage(SDF::SDFDoc& doc, SDF::Obj* font, const std::string& content) {
  auto* res = new SDF::Dict();
  auto* fonts = new SDF::Dict();
  // F1 is the resource name that the content strings select with Tf.
  fonts->Put("F1", font);
  res->Put("Font", fonts);
  fonttest::AddPage(doc, res, content);
}

// Runs each kind of font through the whole path: create it with subsetting, record the shown
// codes, save, then inspect the rebuilt dictionary in memory, the reread file and, where
// installed, the output of outside tools.
TEST_F(FontCreateDoc, SubsetFontsAreRebuiltWhenSaved) {
  struct Case {
    const char* label;
    int kind;  // 0 simple, 1 Unicode-coded, 2 glyph-index-coded
  };
  for (const Case& c : {Case{"simple", 0}, Case{"unicode", 1}, Case{"glyph index", 2}}) {
    SCOPED_TRACE(c.label);
    RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
    Font f = c.kind == 0 ? Fnt::StreamCreate(*doc, Data(), m_font.size(), true, true)
                         : Fnt::CreateCIDTrueTypeFont(*doc, Data(), m_font.size(), true, true,
                                                      c.kind == 1 ? Fnt::e_Unicode : Fnt::e_GlyphIndex);
    SDF::Obj* dict = f.GetSDFObj()->GetOwnerIndirect();
    ASSERT_NE(dict, nullptr);
    // The number is taken before saving because the rebuilt font is later looked up under it, in
    // the same document and in the reread one.
    const UInt32 num = dict->GetObjNum();
    std::string shown;
    // Five different characters, counting the space. The checks for 5 recorded codes and 6 marked
    // CIDs rest on this.
    const std::string text = "AB fi";
    std::vector<UInt32> codes;
    if (c.kind == 2) {
      // Shaped by hand: glyph indexes of the letters.
      FT_Library lib = nullptr;
      FT_Init_FreeType(&lib);
      FT_Face face = nullptr;
      ASSERT_EQ(FT_New_Memory_Face(lib, Data(), m_font.size(), 0, &face), 0);
      for (char ch : text) codes.push_back(FT_Get_Char_Index(face, static_cast<Byte>(ch)));
      FT_Done_Face(face);
      FT_Done_FreeType(lib);
    } else {
      for (char ch : text) codes.push_back(static_cast<Byte>(ch));
    }
    char hex[8];
    for (UInt32 code : codes) {
      // Simple fonts show one byte per character and both Type 0 kinds two, so the hex digits and
      // the recorded length must agree.
      const UInt32 len = c.kind == 0 ? 1 : 2;
      std::snprintf(hex, sizeof hex, len == 1 ? "%02X" : "%04X", code);
      shown += hex;
      // Codes have to be recorded before SaveToPath, since the rebuild takes its glyphs from them.
      Fnt::RecordUsedCode(dict, code, len);
    }
    EXPECT_EQ(dict->Resolve()->FindObj("_Subst")->Size(), 5u);
    AddPage(*doc, dict, "BT /F1 24 Tf 72 700 Td <" + shown + "> Tj ET");

    testing_support::TempDir dir;
    const std::string path = dir.Path() + "/out.pdf";
    doc->SaveToPath(path, 0);
    // The font took over the old number and is now a CFF-based Type 0 font.
    SDF::Obj* rebuilt = doc->GetObj(num)->Resolve();
    EXPECT_STREQ(rebuilt->FindObj("Subtype")->GetName(), "Type0");
    SDF::Obj* cid = rebuilt->FindObj("DescendantFonts")->GetAt(0)->Resolve();
    EXPECT_STREQ(cid->FindObj("Subtype")->GetName(), "CIDFontType0");
    SDF::Obj* desc = cid->FindObj("FontDescriptor");
    // The CFF program goes under FontFile3, and the TrueType one under FontFile2 must be gone.
    EXPECT_NE(desc->FindObj("FontFile3"), nullptr);
    EXPECT_EQ(desc->FindObj("FontFile2"), nullptr);
    // The CIDSet marks glyph 0 and one CID per distinct code.
    ASSERT_NE(desc->FindObj("CIDSet"), nullptr);
    std::vector<Byte> set;
    Filters::FilterReader(desc->FindObj("CIDSet")->Resolve()->GetDecodedStream().get()).ReadAll(set);
    ASSERT_FALSE(set.empty());
    // A CIDSet has one bit per CID starting at the high bit, so 0x80 of the first byte is CID 0.
    EXPECT_TRUE(set[0] & 0x80);
    int marked = 0;
    for (Byte b : set) marked += __builtin_popcount(b);
    // Five shown codes plus glyph 0.
    EXPECT_EQ(marked, 6);
    // Working data for the rebuild must not stay behind, neither in the font dictionary nor as the
    // document's font registry.
    EXPECT_EQ(rebuilt->FindObj("_Subst"), nullptr);
    EXPECT_EQ(Fnt::GetFontRegistry(*doc, false), nullptr);

    // Both temporary strings live until the constructor has returned.
    RefCountedPtr<SDF::SDFDoc> back(new SDF::SDFDoc(ReadFile(path).data(), ReadFile(path).size()));
    SDF::Obj* reread = back->GetObj(num)->Resolve();
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->FindObj("__zelGlyphWidths"), nullptr);

    // The outside tools are optional: the shell lookup gives 0 just when the tool is found.
    if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
      const std::string check = RunTool("qpdf --check '" + path + "' 2>&1");
      EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    }
    if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
      const std::string extracted = RunTool("pdftotext '" + path + "' - 2>/dev/null");
      EXPECT_NE(extracted.find("AB fi"), std::string::npos) << extracted;
    }
    if (std::system("command -v pdffonts >/dev/null 2>&1") == 0) {
      const std::string fonts = RunTool("pdffonts '" + path + "' 2>&1");
      EXPECT_NE(fonts.find("CID Type 0C"), std::string::npos) << fonts;
    }
  }
}

// A font made from a family request (no program of its own) is rebuilt at
// save from its installed substitute: widths and outlines must be the
// face's, for codes that are Unicode values and for glyph-index codes.
void CheckFaceGlyphsAfterSave(const std::string& program) {
  Morlex::Initialize();  // installed fonts reach substitution with the library
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const Byte*>(program.data()),
                               static_cast<FT_Long>(program.size()), 0, &face),
            0);
  const std::string letters = "HWim";
  struct Glyph {
    UInt32 gid;
    double advance, x_min, x_max;  // thousandths of an em
  };
  std::vector<Glyph> glyphs;
  for (char ch : letters) {
    Glyph g{FT_Get_Char_Index(face, static_cast<Byte>(ch)), 0, 0, 0};
    // Unscaled loading gives metrics in the font's own units, free of hinting and pixel rounding.
    ASSERT_EQ(FT_Load_Glyph(face, g.gid, FT_LOAD_NO_SCALE), 0);
    // Converts font units to thousandths of an em: in a 2048-unit em, an advance of 1024 becomes
    // 500.
    const double k = 1000.0 / face->units_per_EM;
    g.advance = face->glyph->metrics.horiAdvance * k;
    g.x_min = face->glyph->metrics.horiBearingX * k;
    g.x_max = g.x_min + face->glyph->metrics.width * k;
    glyphs.push_back(g);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  for (Int32 encoding : {0, 1}) {
    SCOPED_TRACE(encoding == 0 ? "Unicode codes" : "glyph-index codes");
    RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
    FontSupport::FontRequest request;
    request.SetFamilyName(StringRef("DejaVu Sans"));
    // The letters are added to the request's coverage, next to the family name.
    request.GetCoverage().AddText(UString::FromUtf8StdString(letters));
    Font f = Fnt::CreateFontForRequest(*doc, request, UString(), encoding);
    SDF::Obj* dict = f.GetSDFObj()->GetOwnerIndirect();
    ASSERT_NE(dict, nullptr);
    const UInt32 num = dict->GetObjNum();
    std::string shown;
    std::vector<UInt32> codes;
    for (std::size_t i = 0; i < letters.size(); ++i) {
      // The same letters are shown either by character value or by glyph index, so the expected
      // glyph stays glyphs[i] in both rounds.
      const UInt32 code = encoding == 0 ? static_cast<Byte>(letters[i]) : glyphs[i].gid;
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", code);
      shown += hex;
      codes.push_back(code);
      Fnt::RecordUsedCode(dict, code, 2);
    }
    // Installed fonts must answer the request (fontconfig state is per process).
    if (std::abs(f.GetWidth(codes[0]) - glyphs[0].advance) > 1.0)
      GTEST_SKIP() << "DejaVu Sans is not the installed substitute in this process";
    AddPage(*doc, dict, "BT /F1 24 Tf 72 700 Td <" + shown + "> Tj ET");
    testing_support::TempDir dir;
    const std::string path = dir.Path() + "/out.pdf";
    doc->SaveToPath(path, 0);

    const std::string bytes = ReadFile(path);
    RefCountedPtr<SDF::SDFDoc> back(new SDF::SDFDoc(bytes.data(), bytes.size()));
    Font saved(back->GetObj(num));
    // The created font had no program of its own, so an embedded one here must have been written
    // by the save. Without it the checks below would measure a substitute.
    ASSERT_TRUE(saved.IsEmbedded());
    for (std::size_t i = 0; i < codes.size(); ++i) {
      SCOPED_TRACE(std::string(1, letters[i]));
      EXPECT_NEAR(saved.GetWidth(codes[i]), glyphs[i].advance, 1.0);
      std::vector<Byte> ops;
      std::vector<double> points;
      ASSERT_TRUE(saved.GetGlyphPath(codes[i], ops, points));
      ASSERT_FALSE(points.empty());
      double x0 = points[0], x1 = points[0];
      // Points are x, y pairs; stepping by two compares the x values alone.
      for (std::size_t k = 0; k < points.size(); k += 2) {
        x0 = std::min(x0, points[k]);
        x1 = std::max(x1, points[k]);
      }
      // The program is in thousandths of an em; allow for rounding.
      EXPECT_NEAR(x0, glyphs[i].x_min, 2.0);
      EXPECT_NEAR(x1, glyphs[i].x_max, 2.0);
    }
    if (encoding == 0 && std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
      const std::string extracted = RunTool("pdftotext '" + path + "' - 2>/dev/null");
      EXPECT_NE(extracted.find(letters), std::string::npos) << extracted;
    }
  }
  // Ends what Morlex::Initialize began at the top of this function.
  Morlex::Terminate(0);
}

TEST_F(FontCreateDoc, FontsFromARequestKeepTheFaceGlyphsWhenSaved) {
  // The library's start-up and termination change which fonts the later
  // tests of this program get.
  ZEL_EXPECT_IN_OWN_PROCESS(CheckFaceGlyphsAfterSave(m_font));
}

}  // namespace
}  // namespace PDF
}  // namespace zel
