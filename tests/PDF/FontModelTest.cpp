// The font handle, the factory, descriptor reading, simple-font encodings,
// widths and Unicode mapping, on fonts built in small documents.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontTestDocs.h"
#include "PDF/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontTables.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNameMaps.h"
#include "PDF/Font/SimpleFont.h"
#include "SDF/Name.h"
#include "SDF/SharedResourceRegistry.h"

namespace zel {
namespace PDF {
namespace {

using fonttest::MakeFontDoc;
using fonttest::ThrownMessage;

// Makes a new handle on every call, so two calls with one number test whether the implementation
// is shared.
Font FontOf(const RefCountedPtr<SDF::SDFDoc>& doc, UInt32 num) { return Font(doc->GetObj(num)); }

// Answers null in two cases: the font is not a simple one, or the code has no glyph name. The
// encoding has one entry per byte, so code must stay below 256.
const char* NameAt(const Font& f, UInt32 code) {
  auto* simple = dynamic_cast<Fnt::SimpleFont*>(f.GetImpl());
  return simple ? simple->GetEncoding()[code] : nullptr;
}

// Handles made separately from one indirect dictionary must reach the same implementation, and so
// must a copy.
TEST(FontHandle, IndirectDictionariesShareOneImplementation) {
  auto doc = MakeFontDoc({{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Widths [1] /FirstChar 0 /LastChar 0 >>"}});
  Font a = FontOf(doc, 5);
  {
    // This handle and its copy end with the inner block; the first one must still answer name and
    // type afterwards.
    Font b = FontOf(doc, 5);
    EXPECT_TRUE(a.IsSame(b));
    Font c = b;
    EXPECT_TRUE(c.IsSame(a));
  }
  EXPECT_EQ(a.GetName(), "Foo");
  EXPECT_EQ(a.GetType(), Font::e_Type1);
}

// An empty handle can be asked for its object and its validity, but a question about the font
// itself throws.
TEST(FontHandle, EmptyHandleAndOtherResourceKinds) {
  Font empty;
  EXPECT_EQ(empty.GetSDFObj(), nullptr);
  EXPECT_EQ(ThrownMessage([&] { empty.GetType(); }), "Bad font");
  EXPECT_FALSE(Font(nullptr).IsValid());

  // A minimal shared resource that is not a font, used to occupy a font dictionary's place in the
  // document's registry.
  struct NotAFont : SDF::SharedResource {
    explicit NotAFont(SDF::Obj* o) : obj(o) {}
    SDF::Obj* GetSDFObj() const override { return obj; }
    SDF::SDFDoc* GetDoc() const override { return obj->GetDoc(); }
    SDF::Obj* obj;
  };
  auto doc = MakeFontDoc({{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Foo >>"}});
  SDF::Obj* dict = doc->GetObj(5)->Resolve();
  // Registered before any handle is made, so the constructor finds an entry of another kind for
  // this dictionary and must throw instead of treating it as a font.
  doc->GetSharedResources().Add(dict, std::make_unique<NotAFont>(dict));
  EXPECT_EQ(ThrownMessage([&] { Font f(doc->GetObj(5)); }), "Bad font");
}

// A font dictionary nested in another object is not entered in the shared registry, whose size
// stays 0. The handles alone keep the implementation alive, so b must work after a lets go.
TEST(FontHandle, DirectDictionaryOwnsItsImplementation) {
  auto doc = MakeFontDoc({{5, "<< /F << /Type /Font /Subtype /TrueType /BaseFont /Helvetica-Bold /Widths [500] >> >>"}});
  SDF::Obj* direct = doc->GetObj(5)->Resolve()->FindObj("F");
  Font a(direct);
  Font b = a;
  EXPECT_TRUE(a.IsSame(b));
  EXPECT_EQ(doc->GetSharedResources().Size(), 0u);
  a = Font();
  EXPECT_EQ(b.GetType(), Font::e_TrueType);
}

// Shows what is tolerated and what is noted. An unknown Subtype gives 323 and still picks a type,
// OpenType as TrueType and others as Type 1. A missing BaseFont gives 324 and a missing Type 322.
// Type 3 needs no BaseFont and gives none.
TEST(FontFactory, SubtypesAndConformanceFindings) {
  struct Case {
    const char* dict;
    Font::Type type;
    std::vector<Int32> findings;
  };
  const Case cases[] = {
      {"<< /Type /Font /Subtype /OpenType /BaseFont /X /Widths [1] >>", Font::e_TrueType, {323}},
      {"<< /Type /Font /Subtype /Whatever /BaseFont /X /Widths [1] >>", Font::e_Type1, {323}},
      {"<< /Type /Font /Subtype /MMType1 /BaseFont /X /Widths [1] >>", Font::e_MMType1, {}},
      {"<< /Type /Font /Subtype /Type1 /Widths [1] >>", Font::e_Type1, {324}},
      {"<< /Subtype /Type1 /BaseFont /X /Widths [1] >>", Font::e_Type1, {322}},
      {"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> /Widths [1] >>",
       Font::e_Type3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    auto doc = MakeFontDoc({{5, c.dict}});
    // The level is set before the font is made, because the findings compared below are recorded
    // while it is being built.
    doc->SetConformanceLevel(2);
    Font f = FontOf(doc, 5);
    EXPECT_EQ(f.GetType(), c.type);
    const std::set<Int32> found = doc->GetFindings();
    // The set is sorted and compared whole, so an extra finding fails the row as well as a missing
    // one.
    EXPECT_EQ(std::vector<Int32>(found.begin(), found.end()), c.findings);
  }
  auto doc = MakeFontDoc({{5, "<< /Type /Font /BaseFont /X >>"}, {6, "<< /Type /Font /Subtype 3 >>"}});
  // A missing Subtype and one of the wrong kind both stop the font from being made, each with its
  // own message.
  EXPECT_EQ(ThrownMessage([&] { FontOf(doc, 5); }), "The dictionary does not contain required key: Subtype");
  EXPECT_EQ(ThrownMessage([&] { FontOf(doc, 6); }), "GetName() can't be invoked on Obj of this type.");
}

// Rows pair a BaseFont with descriptor entries. Ascent or Descent 0 counts as absent and gives 950
// or -350, a positive Descent is negated (200 gives -200), and box corners are put in order. A box
// of three numbers is ignored.
TEST(FontDescriptor, FieldsFlagsAndNames) {
  struct Case {
    const char* base_font;
    const char* descriptor;
    double ascent, descent, missing;
    Common::Rect box;
    // The symbolic bit is 4 and the nonsymbolic one 32. Flags 36 sets both, and then the font is
    // not symbolic. 262208 is 262144 + 64, force bold and italic. The row whose Flags exceed 32
    // bits reads with all these bits set.
    bool symbolic, italic, force_bold, subsetted;
    // A subset prefix is six letters and a plus with a name after it: ABCDE+Foo is too short and
    // ABCDEF+ has no name. The prefix stays part of GetName() in each case.
    std::string name;
  };
  const Case cases[] = {
      {"/Foo", "", 950, -350, 0, {0, 0, 0, 0}, false, false, false, false, "Foo"},
      {"/Foo", "/Flags 36 /Ascent 0 /Descent 0", 950, -350, 0, {0, 0, 0, 0}, false, false, false, false, "Foo"},
      {"/Foo", "/Flags 4 /Descent 200 /MissingWidth 250", 950, -200, 250, {0, 0, 0, 0}, true, false, false, false,
       "Foo"},
      {"/Foo", "/Flags 262208 /Ascent 800 /FontBBox [100 0 0 50]", 800, -350, 0, {0, 0, 100, 50}, false, true, true,
       false, "Foo"},
      {"/Foo", "/Flags 3.9 /FontBBox [1 2 3]", 950, -350, 0, {0, 0, 0, 0}, false, false, false, false, "Foo"},
      {"(ABCDEF+Foo)", "/Flags 99999999999", 950, -350, 0, {0, 0, 0, 0}, false, true, true, true, "ABCDEF+Foo"},
      {"/ABCDE+Foo", "", 950, -350, 0, {0, 0, 0, 0}, false, false, false, false, "ABCDE+Foo"},
      {"/ABCDEF+", "", 950, -350, 0, {0, 0, 0, 0}, false, false, false, false, "ABCDEF+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base_font) + " " + c.descriptor);
    std::string dict = std::string("<< /Type /Font /Subtype /Type1 /Widths [1] /BaseFont ") + c.base_font;
    if (*c.descriptor) dict += std::string(" /FontDescriptor << /Type /FontDescriptor ") + c.descriptor + " >>";
    auto doc = MakeFontDoc({{5, dict + " >>"}});
    Font f = FontOf(doc, 5);
    // Rows without a descriptor are left out, as such a font takes its ascent and descent from
    // Helvetica, which the end of this test checks.
    if (*c.descriptor) {
      EXPECT_EQ(f.GetAscent(), c.ascent);
      EXPECT_EQ(f.GetDescent(), c.descent);
    }
    EXPECT_EQ(f.GetMissingWidth(), c.missing);
    const Common::Rect* box = f.GetImpl()->GetFontBBoxRect();
    if (*c.descriptor) {
      EXPECT_TRUE(box->x1 == c.box.x1 && box->y1 == c.box.y1 && box->x2 == c.box.x2 && box->y2 == c.box.y2);
    }
    EXPECT_EQ(f.IsSymbolic(), c.symbolic);
    EXPECT_EQ(f.IsItalic(), c.italic);
    EXPECT_EQ(f.IsForceBold(), c.force_bold);
    EXPECT_EQ(f.IsSubsetted(), c.subsetted);
    EXPECT_EQ(f.GetName(), c.name);
    // No row names a font file.
    EXPECT_FALSE(f.IsEmbedded());
  }
  // Flags 3.9 truncates to 3: fixed pitch and serif.
  auto doc = MakeFontDoc({{5, "<< /Subtype /Type1 /BaseFont /Foo /Widths [1] /FontDescriptor << /Flags 3.9 /FontWeight 700 >> >>"},
                          {6, "<< /Subtype /Type1 /BaseFont /Foo /Widths [1] >>"}});
  Font f = FontOf(doc, 5);
  // Bit 1 is fixed pitch and bit 2 serif, so 3 sets both.
  EXPECT_TRUE(f.IsFixedWidth() && f.IsSerif());
  EXPECT_EQ(f.GetImpl()->GetFontWeight(), 700);
  Font bare = FontOf(doc, 6);
  // With no descriptor the weight falls back to 400 and the family name to "unknown".
  EXPECT_EQ(bare.GetImpl()->GetFontWeight(), 400);
  EXPECT_EQ(bare.GetFamilyName(), "unknown");
  EXPECT_EQ(bare.GetStandardType1FontType(), Font::e_null);
  // A font without descriptor is measured as Helvetica.
  EXPECT_EQ(bare.GetAscent(), 718);
  EXPECT_EQ(bare.GetDescent(), -207);
}

// A program under an unexpected key, or a FontFile3 without the fitting Subtype, is still found
// and used; the mismatch is just noted as finding 341.
TEST(FontDescriptor, EmbeddedProgramLookup) {
  struct Case {
    const char* subtype;
    const char* file_key;
    const char* file_subtype;
    bool finding;
  };
  const Case cases[] = {
      {"TrueType", "FontFile", "", true},
      {"TrueType", "FontFile2", "", false},
      {"Type1", "FontFile3", "/Subtype /CIDFontType0C", true},
      {"Type1", "FontFile3", "/Subtype /Type1C", false},
      {"Type1", "FontFile3", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.subtype) + " " + c.file_key + " " + c.file_subtype);
    // Each row runs without and with conformance checking: at level 0 even a mismatched program
    // must leave no finding.
    for (Int32 level : {0, 2}) {
      auto doc = MakeFontDoc({{5, std::string("<< /Type /Font /Subtype /") + c.subtype +
                                      " /BaseFont /X /Widths [1] /Encoding /WinAnsiEncoding /FontDescriptor << /" +
                                      c.file_key + " 6 0 R >> >>"}},
                             {{6, {c.file_subtype, ""}}});
      doc->SetConformanceLevel(level);
      Font f = FontOf(doc, 5);
      // Clears what building the font recorded, so the count below covers GetEmbeddedFont alone.
      // The two calls must stay in this order.
      doc->ClearFindings();
      EXPECT_NE(f.GetImpl()->GetEmbeddedFont(), nullptr);
      EXPECT_EQ(doc->GetFindings().count(341), level && c.finding ? 1u : 0u);
    }
  }
}

// Calls that make sense for Type 0 fonts alone must throw on a simple font, not return a made-up
// value.
TEST(FontDescriptor, RefusalsOfSimpleFonts) {
  auto doc = MakeFontDoc({{5, "<< /Type /Font /Subtype /Type1 /BaseFont /X /Widths [1] >>"}});
  Font f = FontOf(doc, 5);
  const char* kType0Only = "This method can be used only on Type0 font";
  double x, y;
  EXPECT_EQ(ThrownMessage([&] { f.GetVerticalAdvance(1, x, y); }), kType0Only);
  EXPECT_EQ(ThrownMessage([&] { f.GetDescendant(); }), kType0Only);
  EXPECT_EQ(ThrownMessage([&] { f.MapToCID(1u); }), kType0Only);
  UInt32 code = 0, cid = 0;
  const Byte b[1] = {65};
  EXPECT_EQ(ThrownMessage([&] { f.MapToCID(b, 1, code, cid); }), kType0Only);
  // The reader's form keeps answering one byte for simple fonts.
  EXPECT_EQ(f.MapToCID(b, 1, code), 1);
  EXPECT_EQ(code, 65u);
}

// A Differences number starts a run, so [65 /A.sc /B.sc] names 65 and 66 and leaves 67 to the base
// encoding. A negative start loses its sign, -40 meaning 40. A run going past 255 is cut off:
// after 255 /a, the /b is dropped and does not wrap round to code 0.
TEST(FontEncoding, BaseEncodingsAndDifferences) {
  struct Case {
    const char* encoding;
    // A null name means that the code must have no glyph name at all.
    std::vector<std::pair<UInt32, const char*>> names;
    // The type follows the base encoding and not the Differences: rows without a known base give
    // 1, with or without Differences.
    Int32 encoding_type;
  };
  const Case cases[] = {
      {"/WinAnsiEncoding", {{0x92, "quoteright"}, {0x20, "space"}, {0xA0, "space"}, {0x7F, "bullet"}}, 2},
      {"<< /BaseEncoding /MacRomanEncoding /Differences [32 /space.alt 65 /A.sc /B.sc] >>",
       {{32, "space.alt"}, {65, "A.sc"}, {66, "B.sc"}, {67, "C"}, {0xDB, "currency"}, {0xF0, "apple"}}, 3},
      {"<< /Differences [39 /quotesingle] >>", {{39, "quotesingle"}, {0x41, "A"}, {0x27, "quotesingle"}}, 1},
      {"<< /Differences [-40 /x] >>", {{40, "x"}}, 1},
      {"<< /Differences [255 /a /b] >>", {{255, "a"}, {0, nullptr}}, 1},
      {"/MacExpertEncoding", {{0x21, "exclamsmall"}, {0x41, nullptr}}, 4},
      {"/Unknown", {{0x41, "A"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    auto doc = MakeFontDoc({{5, std::string("<< /Type /Font /Subtype /Type1 /BaseFont /X /Widths [1] /Encoding ") +
                                    c.encoding + " >>"}});
    Font f = FontOf(doc, 5);
    // Only the codes listed in a row are checked, not the whole table of names.
    for (const auto& [code, name] : c.names) {
      SCOPED_TRACE(code);
      const char* got = NameAt(f, code);
      if (!name) EXPECT_EQ(got, nullptr);
      else {
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, name);
      }
    }
    // The cast holds because each row makes a Type 1 font.
    EXPECT_EQ(static_cast<Fnt::SimpleFont*>(f.GetImpl())->GetEncodingType(), c.encoding_type);
  }
  auto doc = MakeFontDoc({{5, "<< /Subtype /Type1 /BaseFont /X /Widths [1] /Encoding << /Differences [10 (x)] >> >>"},
                          {6, "<< /Subtype /Type1 /BaseFont /Symbol /Widths [1] /Encoding /WinAnsiEncoding >>"}});
  // A string among the Differences is an error, unlike an unknown encoding name, which is passed
  // over.
  EXPECT_EQ(ThrownMessage([&] { FontOf(doc, 5); }), "Font has invalid encoding differences.");
  Font symbol = FontOf(doc, 6);
  // Symbol keeps its own encoding although the dictionary asks for WinAnsiEncoding: 0x61 is alpha,
  // not a.
  EXPECT_STREQ(NameAt(symbol, 0x61), "alpha");
  EXPECT_STREQ(NameAt(symbol, 0xA0), "Euro");
  EXPECT_EQ(symbol.GetStandardType1FontType(), Font::e_symbol);
}

// Standard fonts are known by loose names too: case, style words and
// punctuation aside; a non-embedded Symbol then reads through its own
// built-in encoding, whatever the font's subtype.
TEST(FontEncoding, StandardFontsByLooseNames) {
  // Kinds 0 to 13 are the standard fonts and 14 means none of them; GetBase14Font refuses 14 in a
  // later test.
  struct Case {
    const char* dict;
    int kind;
    const char* name_of_0x61;
  };
  // Each row gets a symbolic descriptor and a Widths array, so recognition rests on the BaseFont
  // and not on missing entries.
  const char* kDesc = " /FontDescriptor << /Flags 4 >> /Widths [1] >>";
  const Case cases[] = {
      {"/Subtype /TrueType /BaseFont /Symbol,Bold", 12, "alpha"},
      {"/Subtype /TrueType /BaseFont /SymbolMT", 12, "alpha"},
      {"/Subtype /Type1 /BaseFont /symbol", 12, "alpha"},
      {"/Subtype /Type1 /BaseFont /Arial,BoldItalic", 7, "a"},
      {"/Subtype /TrueType /BaseFont /TimesNewRoman,Italic", 2, "a"},
      {"/Subtype /TrueType /BaseFont /Gulim", 14, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    auto doc = MakeFontDoc({{5, std::string("<< ") + c.dict + kDesc}});
    Font f = FontOf(doc, 5);
    EXPECT_EQ(static_cast<int>(f.GetStandardType1FontType()), c.kind);
    // The name at 0x61 shows which encoding is in force: alpha for the Symbol rows, plain a for
    // the others, including the unknown Gulim.
    EXPECT_STREQ(NameAt(f, 0x61), c.name_of_0x61);
  }
  // Without a descriptor a TrueType BaseFont counts with its subset prefix
  // and style suffixes dropped.
  auto doc = MakeFontDoc({{5, "<< /Subtype /TrueType /BaseFont /ABCDEF+Arial-BoldMT /Widths [1] >>"}});
  // Dropping ABCDEF+ and MT leaves Arial-Bold, which counts as Helvetica-Bold.
  EXPECT_EQ(FontOf(doc, 5).GetStandardType1FontType(), Font::e_helvetica_bold);
}

// Widths start at FirstChar, or 0 without one, and end at whichever comes first: LastChar, the end
// of the array or code 255. Ten widths from 32 cover 32 to 41, and 42 gets the MissingWidth of
// 250. Nine widths from 250 use six, so 255 has width 6. LastChar 65 shuts out the 800 given for
// 66.
TEST(FontWidths, WidthsArraysAndLimits) {
  struct Case {
    const char* entries;
    std::vector<std::pair<UInt32, double>> widths;
  };
  const Case cases[] = {
      {"/FirstChar 32 /LastChar 126 /Widths [1 2 3 4 5 6 7 8 9 10]", {{32, 1}, {41, 10}, {42, 250}, {126, 250}}},
      {"/Widths [500]", {{0, 500}, {1, 250}, {255, 250}}},
      {"/FirstChar 250 /Widths [1 2 3 4 5 6 7 8 9]", {{250, 1}, {255, 6}}},
      {"/FirstChar 65 /LastChar 65 /Widths [700 800]", {{65, 700}, {66, 250}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    auto doc = MakeFontDoc({{5, std::string("<< /Subtype /Type1 /BaseFont /X /FontDescriptor << /MissingWidth 250 >> ") +
                                    c.entries + " >>"}});
    Font f = FontOf(doc, 5);
    for (const auto& [code, w] : c.widths) EXPECT_EQ(f.GetWidth(code), w) << code;
    // A code past one byte has width 0, not the missing width of 250.
    EXPECT_EQ(f.GetWidth(256), 0);
  }
  auto doc = MakeFontDoc({{5, "<< /Subtype /Type1 /BaseFont /X /FirstChar 300 /Widths [1] >>"},
                          {6, "<< /Subtype /Type1 /BaseFont /X /LastChar -1 /Widths [1] >>"},
                          {7, "<< /Subtype /Type1 /BaseFont /X /Widths [-5 -6] >>"}});
  // A FirstChar above 255 or a LastChar below 0 makes the font unusable, while a mere mismatch
  // between array and range, as in the rows above, is tolerated.
  EXPECT_EQ(ThrownMessage([&] { FontOf(doc, 5); }), "Font has invalid advance widths.");
  EXPECT_EQ(ThrownMessage([&] { FontOf(doc, 6); }), "Font has invalid advance widths.");
  // With negative widths alone the maximum stays at 0.
  EXPECT_EQ(FontOf(doc, 7).GetMaxWidth(), 0);
}

// Standard fonts without Widths take their widths from the built-in
// metrics; fonts under the same built-in encoding share them, each with
// its own missing width, and an encoding changed by Differences is read
// for itself. Each font is made twice, in both orders, so that a width
// row made for one font is read by the others.
TEST(FontWidths, StandardFontsUnderOneEncodingShareWidthsButNotMissingWidth) {
  // Differences change the width along with the name: 65 renamed to i is 222 wide, and 66 keeps
  // the 667 of B. The missing width goes to codes without a glyph, such as 1. In WinAnsiEncoding
  // 0x81 does have one, the bullet, so it is 350 wide and not the MissingWidth of 50.
  struct Case {
    const char* entries;
    std::vector<std::pair<UInt32, double>> widths;
  };
  const Case cases[] = {
      {"/BaseFont /Helvetica", {{65, 667}, {0, 278}, {32, 278}, {1, 0}}},
      {"/BaseFont /Helvetica /FontDescriptor << /MissingWidth 333 >>", {{65, 667}, {0, 278}, {1, 333}}},
      {"/BaseFont /Helvetica /Encoding << /Differences [65 /i] >>", {{65, 222}, {66, 667}, {1, 0}}},
      {"/BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [1 /A] >>",
       {{1, 667}, {65, 667}, {2, 0}}},
      {"/BaseFont /Helvetica /Encoding /WinAnsiEncoding /FontDescriptor << /MissingWidth 50 >>",
       {{65, 667}, {1, 50}, {105, 222}, {0x81, 350}}},
      {"/BaseFont /Times-Roman /Encoding /WinAnsiEncoding", {{65, 722}, {1, 0}, {0x81, 350}}},
      {"/BaseFont /Courier /Encoding /MacRomanEncoding", {{65, 600}, {0x80, 600}}},
      {"/BaseFont /Symbol", {{0x61, 631}, {65, 722}}},
      {"/BaseFont /ZapfDingbats /FontDescriptor << /MissingWidth 7 >>", {{0x21, 974}, {1, 7}}},
  };
  const Int32 n = static_cast<Int32>(std::size(cases));
  // Four rounds make each font four times, twice forwards and twice backwards.
  for (Int32 round = 0; round < 4; ++round) {
    for (Int32 k = 0; k < n; ++k) {
      // Odd rounds run from the last row to the first: in round 1, k = 0 picks row n - 1.
      const Case& c = cases[round % 2 == 0 ? k : n - 1 - k];
      SCOPED_TRACE(c.entries);
      auto doc = MakeFontDoc({{5, std::string("<< /Type /Font /Subtype /Type1 ") + c.entries + " >>"}});
      Font f = FontOf(doc, 5);
      for (const auto& [code, w] : c.widths) EXPECT_EQ(f.GetWidth(code), w) << "code " << code << " round " << round;
    }
  }
}

// Installs a tiny width table for Helvetica in place of the built-in one and checks that a font
// without Widths reads through it: code to glyph name, name to hash bucket, bucket to entry.
TEST(FontWidths, StandardFontWidthsFromTheBuiltInTable) {
  static const char kNames[] = "A\0space";
  // The first number is the offset of the name in kNames: "A" and its end byte take 0 and 1, so
  // "space" starts at 2. The second is the width.
  static const Fnt::StandardWidthEntry kEntries[] = {{0, 667, 0}, {2, 278, 0}};
  // Static storage starts as zeros, and zero marks an empty bucket. That is why the buckets hold
  // the entry's index plus one.
  static UInt16 buckets[97] = {};
  // Each bucket is filled by a plain assignment, so two names with the same hash would overwrite
  // each other and one width would be lost.
  ASSERT_NE(Fnt::StandardWidthHash("A", 97), Fnt::StandardWidthHash("space", 97));
  buckets[Fnt::StandardWidthHash("A", 97)] = 1;
  buckets[Fnt::StandardWidthHash("space", 97)] = 2;
  static const Fnt::StandardWidthTable table{kNames, kEntries, buckets, 97};
  auto make = [] { return MakeFontDoc({{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}); };
  // The table belongs to the whole process, so the current one is remembered and put back.
  const Fnt::StandardWidthTable* before = Fnt::GetBase14Font(4).widths;
  if (!before) {
    EXPECT_EQ(FontOf(make(), 5).GetWidth(65), 0);  // no table yet: the missing width
  }
  // The new table must be in place before the font is made.
  Fnt::SetBase14FontWidths(4, &table);
  auto doc = make();
  Font f = FontOf(doc, 5);
  // Restored before the checks, so that later tests get the former widths whatever the checks
  // find.
  Fnt::SetBase14FontWidths(4, before);
  EXPECT_EQ(f.GetStandardType1FontType(), Font::e_helvetica);
  EXPECT_EQ(f.GetWidth(65), 667);
  // Code 9 is as wide as the space.
  EXPECT_EQ(f.GetWidth(9), 278);
  EXPECT_EQ(f.GetWidth(32), 278);
  // Code 1 has no glyph, and with no descriptor the missing width is 0.
  EXPECT_EQ(f.GetWidth(1), 0);
  EXPECT_EQ(ThrownMessage([] { Fnt::GetBase14Font(14); }), "The font is not Standard Font");
}

struct UnicodeCase {
  const char* name;
  Unicode expected;
};

TEST(FontUnicode, GlyphNamesToUnicode) {
  const UnicodeCase cases[] = {
      {"A", 0x41},          {"A.sc", 0x41},       {"uni0041", 0x41},   {"u0041", 0x41},   {"uni0041.alt", 0x41},
      {"g36", 66},          {"Asmall", 0x61},     {"uniF8E9", 0xA9},   {"f_i", 0xFB01},   {"dalethatafpatah", 0x05D3},
      {"a1", 0x01},         {"uni004", 0xE041},   {"u0041x", 41},
  };
  for (const UnicodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = MakeFontDoc({{5, std::string("<< /Subtype /Type1 /BaseFont /X /Widths [1] /Encoding << /Differences [65 /") +
                                    c.name + "] >> >>"}});
    Font f = FontOf(doc, 5);
    Unicode u[4] = {};
    Int32 n = 0;
    const bool ok = f.MapToUnicode(0x41, u, 4, n, true);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(u[0], c.expected);
    // A name that yields nothing gives a private-use placeholder, 0xE000 plus the code (0xE041 for
    // uni004), and false. The return value is therefore derived from the expected character's
    // range.
    EXPECT_EQ(ok, c.expected < 0xE000 || c.expected > 0xF8FF);
  }
}

// A ligature name is split at the underscore, T_h giving T and h. With room for one unit the
// result is cut and still counts as mapped. T_h.alt is not split and gives the placeholder 0xE042,
// and a code past 255 gives U+FFFD; both answer false.
TEST(FontUnicode, LigaturesToUnicodeAndCapacity) {
  auto doc = MakeFontDoc({{5, "<< /Subtype /Type1 /BaseFont /X /Widths [1] /Encoding << /Differences [65 /T_h 66 /T_h.alt] >> >>"}});
  Font f = FontOf(doc, 5);
  struct Case {
    UInt32 code;
    Int32 capacity;
    std::vector<Unicode> units;
    bool ok;
  };
  const Case cases[] = {
      {65, 4, {0x54, 0x68}, true}, {65, 1, {0x54}, true}, {66, 4, {0xE042}, false}, {300, 4, {0xFFFD}, false},
  };
  for (const Case& c : cases) {
    // Tells rows with the same code apart in the trace: code 65 with capacity 4 prints 654.
    SCOPED_TRACE(c.code * 10 + c.capacity);
    Unicode u[4] = {};
    Int32 n = 0;
    EXPECT_EQ(f.MapToUnicode(c.code, u, c.capacity, n, true), c.ok);
    EXPECT_EQ(std::vector<Unicode>(u, u + n), c.units);
  }
  // The marker value shows that nothing is written when the capacity is 0.
  Unicode u[1] = {0x1234};
  Int32 n = 7;
  EXPECT_FALSE(f.MapToUnicode(65, u, 0, n, true));
  EXPECT_EQ(u[0], 0x1234);
}

// Two kinds of names that say little by themselves. In a symbolic TrueType font, glyph1 at 0x41
// still reads as 0x41. A name made of digits is taken as the decimal character value.
TEST(FontUnicode, SymbolicAndDecimalNames) {
  auto doc = MakeFontDoc(
      {{5, "<< /Subtype /TrueType /BaseFont /X /Widths [1] /FontDescriptor << /Flags 4 >> "
           "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /glyph1] >> >>"},
       {6, "<< /Subtype /Type1 /BaseFont /X /Widths [1] /Encoding << /Differences [48 /48 /49 /50 /51 /52 /53 /54 /55 /56 /57] >> >>"}});
  Unicode u[2];
  Int32 n = 0;
  EXPECT_TRUE(FontOf(doc, 5).MapToUnicode(0x41, u, 2, n, true));
  EXPECT_EQ(u[0], 0x41);
  Font decimal = FontOf(doc, 6);
  // The name at each code is that same number, so code 48, named 48, reads as the digit 0.
  for (UInt32 code = 48; code <= 57; ++code) {
    ASSERT_TRUE(decimal.MapToUnicode(code, u, 2, n, true));
    EXPECT_EQ(u[0], code);
  }
}

// The font has neither Encoding nor ToUnicode, so the characters come from its built-in encoding
// and the names in it.
TEST(FontUnicode, DingbatsThroughTheBuiltInEncoding) {
  auto doc = MakeFontDoc({{5, "<< /Subtype /Type1 /BaseFont /ZapfDingbats >>"}});
  Font f = FontOf(doc, 5);
  // Codes 0x80 to 0x8D are the ornament brackets of the built-in encoding.
  const std::pair<UInt32, Unicode> cases[] = {{0x21, 0x2701}, {0x80, 0x2768}, {0x86, 0x276E}, {0x8D, 0x2775}};
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(code);
    Unicode u[2];
    Int32 n = 0;
    EXPECT_TRUE(f.MapToUnicode(code, u, 2, n, true));
    EXPECT_EQ(u[0], expected);
  }
}

// The CMap covers 0x41, 0x43 and 0x44. Its value beats the glyph name, so 0x41 reads as B, and its
// private-use F761 is folded to a. Codes it does not list go by name: c69 at 0x45 is decimal 69,
// which is 0x45, and 0x46 is named E.
TEST(FontUnicode, ToUnicodeTakesPrecedence) {
  const std::string cmap =
      "begincmap 2 beginbfchar <41> <0042> <43> <00410042> endbfchar 1 beginbfchar <44> <F761> endbfchar endcmap";
  auto doc = MakeFontDoc({{5, "<< /Subtype /Type1 /BaseFont /X /Widths [1] /ToUnicode 6 0 R "
                              "/Encoding << /Differences [65 /c65 69 /c69 70 /E] >> >>"}},
                         {{6, {"", cmap}}});
  Font f = FontOf(doc, 5);
  struct Case {
    UInt32 code;
    Int32 capacity;
    std::vector<Unicode> units;
    bool ok;
  };
  const Case cases[] = {
      {0x41, 4, {0x42}, true},       {0x43, 4, {0x41, 0x42}, true}, {0x43, 1, {0x41}, true},
      {0x44, 4, {0x61}, true},       {0x45, 4, {0x45}, true},       {0x46, 4, {0x45}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code * 10 + c.capacity);
    Unicode u[4] = {};
    Int32 n = 0;
    EXPECT_EQ(f.MapToUnicode(c.code, u, c.capacity, n, true), c.ok);
    // Asserted before the vector below is built from u to u + n; n may not exceed the room given
    // even when the CMap holds two units and the capacity is 1.
    ASSERT_LE(n, c.capacity);
    EXPECT_EQ(std::vector<Unicode>(u, u + n), c.units);
  }
  // Without the ToUnicode the name c65 gives nothing (the font has one).
  Unicode u[2];
  Int32 n = 0;
  // The last argument false leaves the ToUnicode map out.
  EXPECT_FALSE(f.MapToUnicode(0x41, u, 2, n, false));
  EXPECT_EQ(u[0], 0xE041);
}

// Reverse mapping finds the code whose glyph stands for a character: the euro sign is 0x80 in
// WinAnsiEncoding. The byte-encoding test asks whether a whole text can be written with such
// codes.
TEST(FontUnicode, ReverseMappingAndByteEncodingTest) {
  auto doc = MakeFontDoc({{5, "<< /Subtype /Type1 /BaseFont /X /Widths [1] /Encoding /WinAnsiEncoding >>"}});
  Font f = FontOf(doc, 5);
  UInt32 code = 0;
  EXPECT_TRUE(f.MapToCharcode(0x20AC, code));
  EXPECT_EQ(code, 0x80u);
  EXPECT_TRUE(f.MapToCharcode(0, code));
  EXPECT_EQ(code, 0u);
  // A character the encoding lacks comes back unchanged from the one-argument form, so its result
  // may lie above 255 for a simple font.
  EXPECT_EQ(f.MapToCharcode(Unicode(0x4E00)), 0x4E00u);
  struct Case {
    const char16_t* text;
    bool newline_as_space;
    bool ok;
  };
  // Empty text passes. A newline between letters passes only when it may stand for a space, and a
  // newline at the start fails even then. One character outside the encoding fails the whole text.
  const Case cases[] = {
      {u"", false, true},     {u"AB", false, true},       {u"A\nB", true, true},
      {u"A\nB", false, false}, {u"\nA", true, false},     {u"A\u4E00", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::u16string(c.text).size());
    const std::u16string s(c.text);
    // The length is passed explicitly, in UTF-16 units.
    UString text(reinterpret_cast<const UInt16*>(s.data()), static_cast<int>(s.size()));
    EXPECT_EQ(f.CanMapToByteEncoding(text, c.newline_as_space), c.ok);
  }
}

TEST(FontTables, GlyphNameMapsAndFold) {
  const Fnt::MacRomanCodeMap& mac = Fnt::GetMacRomanNameToCodeMap();
  const std::pair<const char*, int> mac_cases[] = {{"space", 32}, {"apple", 240}, {"notequal", 173}, {"currency", 219}};
  for (const auto& [name, code] : mac_cases) {
    auto it = mac.find(name);
    // Stops the test on a missing name, as the iterator is read on the next line.
    ASSERT_NE(it, mac.end()) << name;
    EXPECT_EQ(it->second, code) << name;
  }
  // The map holds listed names only; names that spell out their own value, like uni0041, are not
  // in it.
  EXPECT_EQ(mac.find("uni0041"), mac.end());
  const Fnt::GlyphNameMap& names = Fnt::GetGlyphListCodeToNameMap();
  // Several glyph names can share one character, such as nbspace and nonbreakingspace for U+00A0,
  // so these rows pin which one the reverse map gives.
  const std::pair<UInt16, const char*> uni_cases[] = {
      {0x0410, "Acyrillic"}, {0x00A0, "nbspace"}, {0x2126, "Ohm"}, {0x00B5, "mu"}, {0xFB00, "ff"}};
  for (const auto& [uv, name] : uni_cases) {
    auto it = names.find(uv);
    ASSERT_NE(it, names.end()) << uv;
    EXPECT_STREQ(it->second, name);
  }
  // The size is copied before the maps are cleared, because the names reference must not be relied
  // on after that. The next call has to fill the map again with as many entries.
  const std::size_t count = names.size();
  Fnt::ClearGlyphNameMaps();
  EXPECT_EQ(Fnt::GetGlyphListCodeToNameMap().size(), count);
  EXPECT_EQ(Fnt::kAdobeGlyphListCount, 4281u);
  EXPECT_EQ(Fnt::kZapfDingbatsGlyphListCount, 201u);
  // Private-use values with a plain counterpart are folded to it, F761 to a and F8EA to the
  // trademark sign. Values without one, such as F6BE and F8EB, come back as they are.
  const std::pair<UInt32, UInt32> folds[] = {{0xF634, 0x20}, {0xF635, 0x20}, {0xF63A, 0x32}, {0xF6D8, 0x20},
                                             {0xF761, 0x61}, {0xF6BE, 0xF6BE}, {0xF8EA, 0x2122}, {0xF8EB, 0xF8EB}};
  for (const auto& [from, to] : folds) EXPECT_EQ(Fnt::FoldPrivateUse(from), to) << std::hex << from;
}

// Name lookups in the built-in glyph lists answer as a bisection by strcmp
// of the sorted list does: every listed name finds its entry, and near
// misses find what such a bisection finds.
TEST(FontTables, GlyphListLookupsAgreeWithBisection) {
  // The plain search that serves as the measure. It keeps the answer within lo up to but not
  // including hi, and returns null once that range is empty. It relies on the list being sorted by
  // strcmp.
  const auto bisect = [](const Fnt::GlyphListEntry* list, UInt32 count, const char* name) -> const Fnt::GlyphListEntry* {
    UInt32 lo = 0, hi = count;
    while (lo < hi) {
      const UInt32 mid = lo + (hi - lo) / 2;
      const int c = std::strcmp(list[mid].Name(), name);
      if (c == 0) return &list[mid];
      // The middle entry has been compared already, so lo moves past it, while hi may rest on it
      // because hi is excluded.
      if (c < 0) lo = mid + 1;
      else hi = mid;
    }
    return nullptr;
  };
  const struct {
    const Fnt::GlyphListEntry* list;
    UInt32 count;
  } lists[] = {{Fnt::kAdobeGlyphList, Fnt::kAdobeGlyphListCount},
               {Fnt::kZapfDingbatsGlyphList, Fnt::kZapfDingbatsGlyphListCount}};
  for (const auto& l : lists) {
    for (UInt32 i = 0; i < l.count; ++i) {
      const char* name = l.list[i].Name();
      const Fnt::GlyphListEntry* found = Fnt::FindGlyphListEntry(l.list, l.count, name);
      ASSERT_NE(found, nullptr) << name;
      // Compared by address, so the very same entry must be found and not just one with an equal
      // name.
      EXPECT_EQ(found, bisect(l.list, l.count, name)) << name;
      // One byte more or one byte fewer is another name.
      const std::string longer = std::string(name) + "x";
      EXPECT_EQ(Fnt::FindGlyphListEntry(l.list, l.count, longer.c_str()), bisect(l.list, l.count, longer.c_str()))
          << longer;
      // The shortened name may be listed itself, as mu1 becomes mu, so the expected answer comes
      // from the bisection and is not simply null. A one-letter name becomes the empty string.
      const std::string shorter(name, std::strlen(name) - 1);
      EXPECT_EQ(Fnt::FindGlyphListEntry(l.list, l.count, shorter.c_str()), bisect(l.list, l.count, shorter.c_str()))
          << shorter;
    }
  }
  EXPECT_EQ(Fnt::FindInAdobeGlyphList(""), nullptr);
  // Bytes of 0x80 and above order after ASCII, as strcmp orders them.
  EXPECT_EQ(Fnt::FindInAdobeGlyphList("\xE9t"), nullptr);
  EXPECT_EQ(Fnt::FindInAdobeGlyphList("zzzz"), nullptr);
  // A null name is allowed and finds nothing.
  EXPECT_EQ(Fnt::FindInAdobeGlyphList(nullptr), nullptr);
  ASSERT_NE(Fnt::FindInAdobeGlyphList("Acyrillic"), nullptr);
  EXPECT_EQ(Fnt::FindInAdobeGlyphList("Acyrillic")->values[0], 0x0410);
  ASSERT_NE(Fnt::FindInZapfDingbatsGlyphList("a1"), nullptr);
  // In this list a1 is a dingbat, U+2701. The two lists are separate, and the caller picks one by
  // the function it calls.
  EXPECT_EQ(Fnt::FindInZapfDingbatsGlyphList("a1")->values[0], 0x2701);
  // A part of a list is still searched by bisection.
  EXPECT_EQ(Fnt::FindGlyphListEntry(Fnt::kAdobeGlyphList, 10, Fnt::kAdobeGlyphList[3].Name()), &Fnt::kAdobeGlyphList[3]);
  // Entry 10 lies just past the ten entries searched, so it must not be found although the full
  // list has it.
  EXPECT_EQ(Fnt::FindGlyphListEntry(Fnt::kAdobeGlyphList, 10, Fnt::kAdobeGlyphList[10].Name()), nullptr);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
