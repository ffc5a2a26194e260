/*
 * Exercises the engine's font layer against small PDF documents built in memory: classifying font
 * dictionaries, deriving display and matching names, glyph availability, font search, code lookup
 * and the embedded-font table. A test typically builds a document with qztest::MakeDoc, takes a
 * font dictionary from it, and either wraps it in a VokFont or lets the document's font cache do
 * so. Extra objects handed to MakeDoc are numbered from 10 in the order given, and both the GetObj
 * calls and the "n 0 R" references depend on that. Engine state is global, so the fixture restarts
 * the engine before a test, while tests that change the substitution table, the forced name, the
 * progress record or the glyph-test depth put them back themselves.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "SDF/Obj.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "PDF/Morlex.h"
#include "PDF/Page.h"
#include "global/VokBuffer.h"
#include "global/VokFile.h"
#include "global/VokProgress.h"
#include "global/VokUtil.h"
#include "qzd/QZBridge.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZTestDoc.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

class FontNames : public ::testing::Test {
 protected:
  void SetUp() override {
    // Terminating first drops whatever an earlier test or suite left in the engine, so the init
    // starts afresh. A failed ASSERT here also keeps the test body from running on an engine that
    // did not start.
    qzdTerminate();
    ASSERT_EQ(qzdInit(), 0u);
  }
};

// A Type0 font takes its kind from its descendant: the CIDFontType2 child gives 16, an inline
// CIDFontType0 gives 8, and a missing descendant or one that is not a dictionary gives 0. A Type3
// font without CharProcs is 0 as well. The unknown subtype Foo is still settled as 5 by its
// FontFile2 program, but a subtype that is absent or not a name gives 0.
TEST_F(FontNames, ClassifiesFontDictionaries) {
  struct Case {
    const char* dict;
    Int32 kind;
  };
  // Objects 10 and 11 are a font program stream and a CIDFontType2 child.
  const Case cases[] = {
      {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor << /FontFile2 10 0 R >> >>", 5},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /FontFile 10 0 R >> >>", 2},
      {"<< /Type /Font /Subtype /MMType1 /BaseFont /Foo >>", 2},
      {"<< /Type /Font /Subtype /Type3 /CharProcs << /a 10 0 R >> >>", 4},
      {"<< /Type /Font /Subtype /Type3 >>", 0},
      {"<< /Type /Font /Subtype /Type0 /BaseFont /X /DescendantFonts [11 0 R] >>", 16},
      {"<< /Type /Font /Subtype /Type0 /BaseFont /X /DescendantFonts [<< /Subtype /CIDFontType0 >>] >>", 8},
      {"<< /Type /Font /Subtype /Type0 /BaseFont /X /DescendantFonts [/NotADict] >>", 0},
      {"<< /Type /Font /Subtype /Type0 /BaseFont /X >>", 0},
      {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>", 16},
      // A compact program's own subtype counts, unless the font says TrueType.
      {"<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor << /FontFile3 12 0 R >> >>", 3},
      {"<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor << /FontFile3 12 0 R >> >>", 5},
      {"<< /Type /Font /Subtype /Foo /BaseFont /X /FontDescriptor << /FontFile2 10 0 R >> >>", 5},
      {"<< /Type /Font /Subtype 3 /BaseFont /X >>", 0},
      {"<< /Type /Font /BaseFont /X >>", 0},
  };
  for (const Case& c : cases) {
    // The three helper objects take numbers 10 to 12, so the dictionary under test is object 13.
    // Adding or removing a helper shifts that number and the references inside the cases.
    auto d = qztest::MakeDoc("", qztest::kHelvetica,
                             {"<< /Length 0 >>\nstream\n\nendstream", "<< /Subtype /CIDFontType2 >>",
                              "<< /Length 0 /Subtype /Type1C >>\nstream\n\nendstream", c.dict});
    SDF::Obj* font = d->pdf->GetSDFDoc().GetObj(13);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(qzFontClassify(font), c.kind) << c.dict;
  }
  // Without a font the plain getter answers 0, while the OrType1 form falls back to 2, the Type1
  // kind.
  EXPECT_EQ(qzFontGetKind(nullptr), 0);
  EXPECT_EQ(qzFontGetKindOrType1(nullptr), 2);
  EXPECT_EQ(qzFontIsEditFont(nullptr), 0);
}

// A display name loses style words, the PS and MT endings, underscores and spaces, and whatever
// follows a star or a plus. TimesNewRomanPS-BoldItalicMT comes down to TimesNewRoman, and a name
// that is nothing but MT ends up empty.
TEST_F(FontNames, DisplayNames) {
  struct Case {
    const char* source;
    const char* display;
  };
  const Case cases[] = {
      {"ArialMT", "Arial"},
      {"Helvetica-BoldOblique", "Helvetica"},
      {"TimesNewRomanPSMT", "TimesNewRoman"},
      {"TimesNewRomanPS-BoldItalicMT", "TimesNewRoman"},
      {"Calibri-SemiBold", "Calibri"},
      {"Georgia-Regular", "Georgia"},
      {"Minion*2", "Minion"},
      {"Garamond+ABCD", "Garamond"},
      {"MT", ""},
      {"Font_Name 7", "FontName7"},
  };
  for (const Case& c : cases) {
    char out[kQZFontNameRoom];
    // Passing no font keeps the rows independent, since a font would store the first result and
    // return it for later sources.
    qzFontDisplayName(nullptr, out, c.source);
    EXPECT_STREQ(out, c.display) << c.source;
  }
}

// Unlike the display name, the matching name keeps the style word and loses only its hyphen:
// ABCDEF+Calibri-Bold gives CalibriBold with the family Calibri. The strip flag also takes off PS
// and MT, so Arial-BoldMT becomes ArialBold. A name that would reduce to nothing, such as three
// hyphens, is kept as it stands.
TEST_F(FontNames, MatchingNames) {
  struct Case {
    const char* source;
    bool strip;
    // A style that is given comes back as the family: CourierMT with Mono yields the name Courier
    // and the family Mono.
    const char* style;
    const char* name;
    const char* family;
  };
  const Case cases[] = {
      {"ABCDEF+Calibri-Bold", false, nullptr, "CalibriBold", "Calibri"},
      {"ABCDEF+Calibri-Bold", true, nullptr, "CalibriBold", "Calibri"},
      {"Arial-BoldMT", true, nullptr, "ArialBold", "Arial"},
      {"TimesNewRomanPS-BoldMT", true, nullptr, "TimesNewRomanBold", "TimesNewRoman"},
      {"Verdana-Identity-H", false, "Verdana", "Verdana", "Verdana"},
      {"CourierMT", true, "Mono", "Courier", "Mono"},
      {"---", false, nullptr, "---", "---"},
  };
  for (const Case& c : cases) {
    char name[kQZFontNameRoom], family[kQZFontNameRoom];
    qzFontMatchName(nullptr, name, c.source, family, c.strip, c.style);
    EXPECT_STREQ(name, c.name) << c.source;
    EXPECT_STREQ(family, c.family) << c.source;
  }
}

TEST_F(FontNames, DisplayNameIsStoredInTheFont) {
  auto d = qztest::MakeDoc("");
  // Object 100 holds the Resources of the test document, whose F1 is the Helvetica font.
  SDF::Obj* dict = d->pdf->GetSDFDoc().GetObj(100)->Resolve()->FindObj("Resources")->FindObj("Font")->FindObj("F1");
  PDF::VokFont font(dict->Resolve());
  char out[kQZFontNameRoom];
  qzFontDisplayName(&font, out, "Helvetica-Bold");
  EXPECT_STREQ(out, "Helvetica");
  // The new source is ignored because the font already holds a display name; the first call
  // decides it.
  qzFontDisplayName(&font, out, "SomethingElse");
  EXPECT_STREQ(out, "Helvetica");
  EXPECT_EQ(qzFontClassify(&font), kQZFontType1);
  char base[kQZFontNameRoom];
  EXPECT_EQ(qzFontGetBaseName(&font, base, sizeof base), 9u);
  EXPECT_STREQ(base, "Helvetica");
  // The size counts the terminator, so 5 bytes leave room for 4 characters. The result is the
  // number of characters written, not the full length of 9.
  EXPECT_EQ(qzFontGetBaseName(&font, base, 5), 4u);
  EXPECT_STREQ(base, "Helv");
}

// The limit of 127 characters belongs to the name and not to the buffer: 300 letters are cut
// although 400 bytes are offered. A Type3 font without BaseFont answers from its Name entry, and
// with neither entry the result is an empty string of length 0.
TEST_F(FontNames, LongBaseNamesAreCut) {
  const std::string longname(300, 'N');
  struct Case {
    std::string dict;
    std::size_t length;
    char first;
  };
  const Case cases[] = {
      {"<< /Type /Font /Subtype /Type1 /BaseFont /" + longname + " >>", 127, 'N'},
      {"<< /Type /Font /Subtype /Type3 /Name /" + std::string(127, 'M') + " >>", 127, 'M'},
      {"<< /Type /Font /Subtype /Type3 /Name /Short >>", 5, 'S'},
      {"<< /Type /Font /Subtype /Type3 >>", 0, 0},
  };
  for (const Case& c : cases) {
    auto d = qztest::MakeDoc("", qztest::kHelvetica, {c.dict});
    char out[400];
    // Filling the buffer with x means the terminator has to come from the call; strlen would
    // otherwise run past the expected length.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(qzFontGetBaseName(d->pdf->GetSDFDoc().GetObj(10), out, sizeof out), c.length);
    EXPECT_EQ(std::strlen(out), c.length);
    EXPECT_EQ(out[0], c.first);
    char display[kQZFontNameRoom], match[kQZFontNameRoom];
    // The cut name is passed on to both name functions to check that their results stay within 127
    // characters too.
    qzFontDisplayName(nullptr, display, out);
    qzFontMatchNameSimple(nullptr, match, out, nullptr, true);
    EXPECT_LE(std::strlen(display), 127u);
    EXPECT_LE(std::strlen(match), 127u);
  }
}

TEST_F(FontNames, AvailabilityIsCachedPerCode) {
  auto d = qztest::MakeDoc("");
  SDF::Obj* dict = d->pdf->GetSDFDoc().GetObj(100)->Resolve()->FindObj("Resources")->FindObj("Font")->FindObj("F1");
  // The availability states are 0 for missing, 1 for available and 2 for not yet known.
  PDF::VokFont font(dict->Resolve());
  // Unknown codes are settled by the glyph test, then answered from the
  // state byte without a test.
  EXPECT_EQ(font.CharStates()['A'], 2);
  const Int32 first = qzFontCharState(&font, 'A');
  // Whether the font shows 'A' is left open; the stored byte only has to agree with the answer
  // just returned.
  EXPECT_EQ(font.CharStates()['A'], first == 1 ? 1 : 0);
  // A recorded value replaces a settled one in both directions: 'A' is set to missing here and
  // back to available below, and the next query follows each time.
  qzFontRecordAvailability(&font, 'A', 0);
  EXPECT_EQ(qzFontCharState(&font, 'A'), 0);
  EXPECT_EQ(qzFontCheckChar(&font, 'A'), kQZCharMissing);
  qzFontRecordAvailability(&font, 'A', 1);
  EXPECT_EQ(qzFontCheckChar(&font, 'A'), 0u);
  EXPECT_EQ(qzFontCharState(&font, 0xE501), 0);
  EXPECT_EQ(qzFontCharState(nullptr, 'A'), 1);
  EXPECT_EQ(qzFontCheckChar(nullptr, 'A'), 0u);

  // A simple font cannot tell about a code of 256 or more; the answer is
  // listed as missing, up to 256 codes.
  EXPECT_EQ(qzFontTestGlyph(&font, 0x1234), kQZCharUnknown);
  // The same call answers differently twice. The first runs the test, cannot tell and returns 2,
  // but the code is then listed, so the second finds it there and returns 0.
  EXPECT_EQ(qzFontCharState(&font, 0x1234), 2);
  EXPECT_EQ(qzFontCharState(&font, 0x1234), 0);
  // The loop ends on the size of the list and not after a fixed number of codes, because 0x1234
  // already takes one of the 256 places.
  for (UInt32 c = 0x2000; font.MissingHighCodes().size() < 256; ++c) qzFontRecordAvailability(&font, c, 0);
  qzFontRecordAvailability(&font, 0x3333, 0);
  EXPECT_EQ(font.MissingHighCodes().size(), 256u);
  EXPECT_EQ(qzFontCheckChar(&font, 0x3333), kQZCharUnknown);  // tested again, not recorded
  EXPECT_EQ(font.MissingHighCodes().size(), 256u);
  // Right-to-left characters are never recorded.
  qzFontRecordAvailability(&font, 0x05D0, 0);
  EXPECT_EQ(font.MissingHighCodes().size(), 256u);

  // The edit-control font shows nothing.
  font.SetEditFont(true);
  // 'A' was last recorded as available, so a 0 here shows that the edit-font flag outranks the
  // state byte.
  EXPECT_EQ(qzFontCharState(&font, 'A'), 0);
  EXPECT_EQ(qzFontCheckChar(&font, 'A'), kQZCharMissing);
  EXPECT_EQ(qzFontIsEditFont(&font), 1);
}

TEST_F(FontNames, GlyphTestReentryCounterIsPerThread) {
  auto d = qztest::MakeDoc("");
  SDF::Obj* dict = d->pdf->GetSDFDoc().GetObj(100)->Resolve()->FindObj("Resources")->FindObj("Font")->FindObj("F1");
  // Two fonts over the same dictionary keep separate state bytes, so the answer b gets on the
  // other thread cannot settle 'B' for a.
  PDF::VokFont a(dict->Resolve()), b(dict->Resolve());
  // While this thread is inside a glyph test, unsettled codes cannot be told.
  qzFontGlyphTestDepth() = 1;
  EXPECT_EQ(qzFontCharState(&a, 'B'), 2);
  // Another thread is not affected by this thread's depth.
  Int32 other = -1;
  std::thread t([&] { other = qzFontCharState(&b, 'B'); });
  // The join has to come before the read of other, which is a plain variable written by the
  // thread.
  t.join();
  EXPECT_NE(other, 2);
  // The depth is put back because it would outlast the test: left at 1, unsettled codes would go
  // on answering 2 on this thread. The check that follows also shows that the earlier 2 was not
  // stored as final, since 'B' can still be settled.
  qzFontGlyphTestDepth() = 0;
  EXPECT_NE(qzFontCharState(&a, 'B'), 2);
}


TEST_F(FontNames, SearchRequestsCarryStyleAttributes) {
  struct Case {
    const char* name;
    Byte bold, italic, mono, sans;
    // The low four bits carry the weight: 0 regular, 3 light, 6 bold, 8 black. On top come 16 for
    // italic, 64 for serif, which is asked for when neither sans_serif nor the name says otherwise
    // in these rows, and 128 for monospace. The Courier row is therefore 6 + 64 + 128 = 198.
    UInt16 style;
  };
  const Case cases[] = {
      {"Courier-Mono", 1, 0, 1, 0, 6 | 64 | 128},   // bold, serif asked, mono
      {"Arial", 0, 0, 0, 1, 0},                      // a sans face, regular
      {"Georgia", 0, 1, 0, 0, 16 | 64},              // italic serif
      {"Lato-LightItalic", 0, 0, 0, 1, 3 | 16},      // name words: light, italic
      {"Inter-Black", 0, 0, 0, 1, 8},                // black
  };
  for (const Case& c : cases) {
    QZFontSpec spec{};
    spec.name = c.name;
    spec.bold = c.bold;
    spec.italic = c.italic;
    spec.monospace = c.mono;
    spec.sans_serif = c.sans;
    FontSupport::FontRequest request;
    qzFontBuildRequest(request, c.name, &spec);
    // The mask, 0xDF, keeps the weight, italic, serif and monospace bits, so other style bits of
    // the request do not affect the comparison.
    EXPECT_EQ(request.GetStyle() & (0xF | 16 | 64 | 128), c.style) << c.name;
  }
}

TEST_F(FontNames, NameSubstitution) {
  QZGlobal* g = qzdGetGlobal();
  char out[kQZFontNameRoom];
  qzFontNameSubstitute("ABCDEF+Calibri-Bold", out);
  EXPECT_STREQ(out, "ABCDEF+Calibri-Bold");  // nothing listed, nothing forced
  g->font_subst_table = vokBufferCreate();
  // A table record is 200 bytes: the name to replace in the first 100 and its replacement in the
  // second. The key has to be in matching form, so CalibriBold catches both ABCDEF+Calibri-Bold
  // and Calibri-Bold.
  char record[200] = {};
  std::snprintf(record, 100, "CalibriBold");
  std::snprintf(record + 100, 100, "Carlito-Bold");
  vokBufferAppend(g->font_subst_table, record, sizeof record);
  qzFontNameSubstitute("ABCDEF+Calibri-Bold", out);
  EXPECT_STREQ(out, "Carlito-Bold");
  std::snprintf(g->forced_font_name, sizeof g->forced_font_name, "DejaVuSans");
  qzFontNameSubstitute("Verdana", out);
  EXPECT_STREQ(out, "DejaVuSans");
  // A listed substitution wins over the forced name, which applies only to names without a record,
  // such as Verdana above.
  qzFontNameSubstitute("Calibri-Bold", out);
  EXPECT_STREQ(out, "Carlito-Bold");
  // Both settings live in the global engine record. The table pointer is cleared after the free so
  // that nothing later reads the released buffer.
  g->forced_font_name[0] = 0;
  vokBufferFree(g->font_subst_table);
  g->font_subst_table = nullptr;
}

TEST_F(FontNames, FontCacheMarksNewFontsOnce) {
  auto d = qztest::MakeDoc("", qztest::kHelvetica, {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"});
  SDF::Obj* obj = d->pdf->GetSDFDoc().GetObj(10);
  PDF::VokFont* a = qzDocGetVokFontForObj(d->doc, obj);
  ASSERT_NE(a, nullptr);
  // The same object has to give the same font, so state kept in the font, such as its character
  // states, is shared by later lookups.
  EXPECT_EQ(qzDocGetVokFontForObj(d->doc, obj), a);
  // The source dictionary has no Name entry, so finding one shows that making the font writes the
  // base name into the PDF object itself.
  EXPECT_TRUE(qzObjNameIs(qzObjFind(obj, "Name"), "Times-Roman"));
  SDF::Obj* mark = qzObjFind(obj, "ZelFont");
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->GetBool());
  EXPECT_EQ(a->CharStates()[65], 2);
  EXPECT_EQ(qzDocGetVokFontForObj(nullptr, obj), nullptr);
}

// A 16-bit text searches as its UTF-8 form does, with italic off.
void ExpectSixteenBitSearchesLikeUtf8(QZDoc* doc) {
  struct Case {
    const char* name;
    std::vector<UInt16> text;
    const char* utf8;
  };
  // The 16-bit texts end with a 0 unit. For the Cyrillic row, 0x0416 splits into the bits 10000
  // and 010110, which UTF-8 stores as D0 96; 0x0436 becomes D0 B6 in the same way. The last row is
  // an empty text, which must still find a font.
  const Case cases[] = {
      {"DejaVuSansMono", {'H', 'i', 0}, "Hi"},
      {"DejaVuSans", {0x0416, 0x0436, 0}, "\xD0\x96\xD0\xB6"},
      {"DejaVuSerif", {0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDF::VokFont* a = qzDocFindFontForIstr(doc, c.name, nullptr, c.text.data());
    PDF::VokFont* b = qzDocFindFontForText(doc, c.name, false, false, c.utf8, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    char na[kQZFontNameRoom], nb[kQZFontNameRoom];
    qzFontGetBaseName(a, na, sizeof na);
    qzFontGetBaseName(b, nb, sizeof nb);
    // The fonts are compared by name with the subset prefix skipped, so two fonts of one face pass
    // even if their prefixes differ.
    EXPECT_STREQ(vokSkipSubsetPrefix(na), vokSkipSubsetPrefix(nb));
  }
  // A null text still finds a font by name alone, whereas a null document yields none.
  EXPECT_NE(qzDocFindFontForIstr(doc, "DejaVuSans", nullptr, nullptr), nullptr);
  EXPECT_EQ(qzDocFindFontForIstr(nullptr, "DejaVuSans", nullptr, cases[0].text.data()), nullptr);
}

TEST_F(FontNames, InstalledFontsAnswerSearches) {
  // The library's start-up prepares the installed fonts; the engine
  // registers their provider when it starts.
  PDF::Morlex::Initialize();
  ASSERT_GE(qzFontProvidersCount(), 1u);
  auto d = qztest::MakeDoc("");
  QZFontSpec spec{};
  spec.name = "NotoSansRegular";
  spec.sans_serif = 1;
  // The face lookup is asserted first because the fallback font below needs a face to be made
  // from.
  ASSERT_TRUE(qzGetZELFontFileFace(spec.name, &spec, "", nullptr));
  // No installed face is called this, but with the relaxation any sans
  // face serves; it becomes an embedded font of the document.
  PDF::VokFont* fallback = qzDocFallbackFont(d->doc);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(qzDocFallbackFont(d->doc), fallback);
  EXPECT_EQ(qzFontClassify(fallback), kQZFontCIDType2);
  EXPECT_EQ(qzFontCharState(fallback, 'A'), 1);
  PDF::VokFont* mono = qzDocFindFontForText(d->doc, "DejaVuSansMono", true, false, "Hello", nullptr);
  ASSERT_NE(mono, nullptr);
  EXPECT_NE(mono, fallback);
  ExpectSixteenBitSearchesLikeUtf8(d->doc);
  // Fonts made from faces are marked as the engine's and listed in the
  // embedded-font table; the same face found again is the font made the
  // first time.
  SDF::Obj* mark = qzObjFind(qzVokFontDict(mono), "SelvoFont");
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->GetBool());
  // Both counts are taken before the repeated search. Finding the same face for a different text
  // must leave them unchanged, or a document would gain another font with each search.
  const size_t fonts = d->doc->fonts.size();
  const UInt32 embedded = d->doc->embedded_font_count;
  // The fallback and the monospaced font account for the two entries expected at least.
  EXPECT_GE(embedded, 2u);
  EXPECT_EQ(qzDocFindFontForText(d->doc, "DejaVuSansMono", true, false, "World", nullptr), mono);
  EXPECT_EQ(d->doc->fonts.size(), fonts);
  EXPECT_EQ(d->doc->embedded_font_count, embedded);
  // A font for one character, starting from a font that shows it, is the
  // same face's font again; a character beyond 16 bits is searched too.
  PDF::VokFont* for_char = qzDocFontForChar(d->doc, mono, 'Z');
  ASSERT_NE(for_char, nullptr);
  EXPECT_EQ(qzFontCharState(for_char, 'Z'), 1);
  EXPECT_EQ(qzDocFontForChar(nullptr, mono, 'Z'), nullptr);
  // The result is not checked, since it depends on whether an installed face has this character;
  // the call only has to return.
  qzDocFontForChar(d->doc, nullptr, 0x1F600);
  // The cached fallback goes with its document.
  qzDocFree(d->doc);
  d->doc = nullptr;
  EXPECT_EQ(qzdGetFallbackFont(), nullptr);
  PDF::Morlex::Terminate(0);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// The table starts empty and grows on a write to a power of two that covers the value: 300 gives
// 512 entries and 5000 gives 8192. Reading beyond the end returns 0 and does not grow it, as the
// read of 5000 before its write shows.
TEST_F(FontNames, UnicodeToCodeTable) {
  auto d = qztest::MakeDoc("");
  PDF::VokFont font(d->pdf->GetSDFDoc().GetObj(100)->Resolve()->FindObj("Resources")->FindObj("Font")->FindObj("F1")->Resolve());
  EXPECT_EQ(qzVokFontLutSize(&font), 0u);
  qzMappedUnicodeLutSet(&font, 300, 7);
  EXPECT_EQ(qzVokFontLutSize(&font), 512u);
  qzMappedUnicodeLutSet(&font, 65, 0x41);
  // 0x1F0 is 496, so the 0x41 already stored stays. The next write, 0x42, is below the limit and
  // does replace it.
  qzMappedUnicodeLutSet(&font, 65, 0x1F0);  // a code above 256 does not replace
  EXPECT_EQ(qzVokFontLutGet(&font, 65), 0x41u);
  qzMappedUnicodeLutSet(&font, 65, 0x42);
  EXPECT_EQ(qzVokFontLutGet(&font, 65), 0x42u);
  EXPECT_EQ(qzVokFontLutGet(&font, 5000), 0u);
  qzMappedUnicodeLutSet(&font, 5000, 9);
  EXPECT_EQ(qzVokFontLutSize(&font), 8192u);
  Int32 flag = -1;
  // The flag is written in both outcomes: 1 with a width of 0 for code 300, which a simple font
  // cannot have, and 0 again once 'A' yields a real width.
  EXPECT_EQ(qzVokFontWidthChecked(&font, 300, &flag), 0.0f);
  EXPECT_EQ(flag, 1);
  EXPECT_GT(qzVokFontWidthChecked(&font, 'A', &flag), 0.0f);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(qzVokFontKind(&font), 2);
  // A simple font answers through its encoding.
  EXPECT_EQ(qzVokFontCodeForUnicode(&font, 'A'), 65);
  Int32 code = 0;
  EXPECT_TRUE(qzVokFontCanShow(&font, 'A', &code));
  EXPECT_EQ(code, 65);
  EXPECT_FALSE(qzVokFontCanShow(&font, 0x4E00, &code));
}

// A composite font answers from its ToUnicode map value by value: single
// and range destinations, codes the map leaves standing for themselves,
// and the code up to 256 over a higher one when both show the value.
TEST_F(FontNames, CompositeFontCodesFromItsToUnicodeMap) {
  // Object 10 is the composite font, 11 its descendant and 12 the ToUnicode map. The W array gives
  // CID 20, which is code 0x14 under Identity-H, a width of 0, while DW gives the others 500. That
  // zero is what rules out code 0x14 for the value 0x42.
  const std::vector<std::string> extra = {
      "<< /Type /Font /Subtype /Type0 /BaseFont /Tahoma /Encoding /Identity-H /DescendantFonts [11 0 R] "
      "/ToUnicode 12 0 R >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Tahoma /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /DW 500 /W [20 [0]] /FontDescriptor << /Type /FontDescriptor /FontName "
      "/Tahoma /Flags 32 >> >>",
      "<< /Length 260 >>\nstream\n/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
      "1 begincodespacerange <0000> <FFFF> endcodespacerange 4 beginbfchar <0003> <0020> <0400> <0041> "
      "<0014> <0042> <0500> <0043> endbfchar 1 beginbfrange <0010> <0012> <4E00> endbfrange endcmap end end"
      "\nendstream"};
  auto d = qztest::MakeDoc("", "<< /Font << /F1 10 0 R >> >>", extra);
  PDF::VokFont font(d->pdf->GetSDFDoc().GetObj(10));
  // The range maps codes 0x10 to 0x12 onto values counted up from 0x4E00, so 0x4E01 is one past
  // the start and belongs to code 0x11. The single entries send 3 to 0x20, 0x14 to 0x42, 0x400 to
  // 0x41 and 0x500 to 0x43.
  const struct {
    UInt32 value;
    Int32 code;
  } cases[] = {
      {0x20, 0x20},    // code 3 and code 0x20 (standing for itself) both show it: the higher up to 256
      {0x4E00, 0x10},  // the range's first code, over 0x4E00 standing for itself
      {0x4E01, 0x11},
      {0x4E02, 0x12},  // its last code
      {0x41, 0x41},    // 0x41 stands for itself, below the mapped 0x400
      {0x42, 0x42},    // code 0x14 has no advance
      {0x43, 0x43},
      {0x5000, 0x5000},  // nothing maps to it: the code of the same number
      {0xE000, -1},    // private values are never looked for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(qzVokFontCodeForUnicode(&font, c.value), c.code);
  }
}

TEST_F(FontNames, EditControlFont) {
  auto d = qztest::MakeDoc("");
  // The test owns the edit font through a smart pointer. Being declared after d, it is destroyed
  // before the document it was made for.
  auto edit = qzVokFontMakeEdit(d->doc);
  EXPECT_EQ(qzVokFontKind(edit.get()), kQZVokKindEdit);
  EXPECT_EQ(qzVokFontDefaultWidth(edit.get()), 250.0);
  UInt32 code = 0;
  // The edit font hands a character back as its own code, even one far above 255 such as 0x2603.
  EXPECT_TRUE(qzVokFontCodeFor(edit.get(), 0x2603, &code));
  EXPECT_EQ(code, 0x2603u);
  ASSERT_NE(edit->EditDict(), nullptr);
  EXPECT_TRUE(qzObjNameIs(qzObjFind(edit->EditDict(), "FontName"), "Selvo-Unifont"));
  EXPECT_TRUE(qzObjNameIs(qzObjFind(edit->EditDict(), "BaseFont"), "EditControl"));
  EXPECT_EQ(qzFontIsEditFont(edit.get()), 1);
}

// The accessors answer for the edit-control font without a library font,
// and pass a library font's own answers through.
TEST_F(FontNames, EditControlFontAnswers) {
  // The two rows set the edit font beside an ordinary Helvetica. The edit font counts as simple
  // and embedded, yet reports no glyph and no width for 'a', although its default width is 250.
  auto d = qztest::MakeDoc("");
  auto edit = qzVokFontMakeEdit(d->doc);
  SDF::Obj* fonts = qzObjFind(qzObjFind(d->pdf->GetPage(1).GetSDFObj(), "Resources"), "Font");
  PDF::VokFont helvetica(qzObjFind(fonts, "F1"));
  const Common::Rect box = qzVokFontBBox(edit.get());
  EXPECT_EQ(box.x1, -150);
  EXPECT_EQ(box.y1, -250);
  EXPECT_EQ(box.x2, 1000);
  EXPECT_EQ(box.y2, 850);
  const struct {
    PDF::VokFont* font;
    Int32 is_edit;
    bool simple, embedded, has_a;
    double width_a;
    // Compared for the edit row only, where the index equals the code; the 0 in the Helvetica row
    // is never read.
    UInt32 index_of_65;
  } cases[] = {
      {edit.get(), 1, true, true, false, 0, 65},
      {&helvetica, 0, true, false, true, 556, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.is_edit);
    EXPECT_EQ(qzVokFontIsEdit(c.font), c.is_edit);
    EXPECT_EQ(qzVokFontIsSimple(c.font), c.simple);
    EXPECT_EQ(qzVokFontIsEmbedded(c.font), c.embedded);
    EXPECT_EQ(qzVokFontHasGlyph(c.font, 'a'), c.has_a);
    // Widths are in thousandths of the font size, and a difference of up to 1 from Helvetica's 556
    // is accepted.
    EXPECT_NEAR(qzVokFontWidth(c.font, 'a'), c.width_a, 1);
    if (c.is_edit) {
      UInt32 index = 0;
      EXPECT_TRUE(qzVokFontGlyphIndex(c.font, 65, &index));
      EXPECT_EQ(index, c.index_of_65);
      EXPECT_EQ(qzVokFontDict(c.font), c.font->EditDict());
    } else {
      EXPECT_EQ(qzVokFontDict(c.font), c.font->GetSDFObj());
      const Common::Rect b = qzVokFontBBox(c.font);
      EXPECT_LT(b.y1, 0);  // Helvetica's own box
    }
  }
  EXPECT_EQ(qzVokFontIsEdit(nullptr), 0);
  EXPECT_EQ(qzVokFontDict(nullptr), nullptr);
  // The table is filled first so that the release has something to drop; the size must fall from
  // 512 back to 0.
  qzMappedUnicodeLutSet(&helvetica, 300, 5);
  EXPECT_EQ(qzVokFontLutSize(&helvetica), 512u);
  qzVokFontFreeLut(&helvetica);
  EXPECT_EQ(qzVokFontLutSize(&helvetica), 0u);
}

// A Type 3 glyph needs a stream that is not empty.
TEST_F(FontNames, Type3GlyphsNeedAStream) {
  // The glyph a has drawing operators in its stream and b an empty one, though both are encoded
  // and have a width of 500. Code 'c' has no entry in Encoding, and 300 lies outside what a simple
  // font can encode.
  auto d = qztest::MakeDoc("", qztest::kHelvetica,
                           {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                            "/FirstChar 97 /LastChar 98 /Widths [500 500] /Encoding << /Differences [97 /a /b] >> "
                            "/CharProcs << /a 11 0 R /b 12 0 R >> >>",
                            "<< /Length 22 >>\nstream\n500 0 d0 0 0 9 9 re f\nendstream",
                            "<< /Length 0 >>\nstream\n\nendstream"});
  PDF::VokFont font(d->pdf->GetSDFDoc().GetObj(10));
  EXPECT_TRUE(qzVokFontHasGlyph(&font, 'a'));
  EXPECT_FALSE(qzVokFontHasGlyph(&font, 'b'));
  EXPECT_FALSE(qzVokFontHasGlyph(&font, 'c'));
  EXPECT_FALSE(qzVokFontHasGlyph(&font, 300));
}

// Without a box the result is 1000 units wide and 1000 high, standing on the descent: -216 by
// default gives a top of 784, and a Descent of -100 gives 900. A FontBBox whose bottom is 100
// comes back with -250 there, while one reaching to -20, one of zeros and the one from the
// FontDescriptor are returned unchanged.
TEST_F(FontNames, Type3Boxes) {
  struct Case {
    const char* extra;
    double box[4];
  };
  const Case cases[] = {
      {"/FontBBox [0 100 1000 900]", {0, -250, 1000, 900}},
      {"", {0, -216, 1000, 784}},
      {"/Descent -100", {0, -100, 1000, 900}},
      {"/FontBBox [0 0 0 0]", {0, 0, 0, 0}},
      {"/FontBBox [-10 -20 900 800]", {-10, -20, 900, 800}},
      {"/FontDescriptor << /FontBBox [1 2 3 4] >>", {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    auto d = qztest::MakeDoc("", qztest::kHelvetica,
                             {std::string("<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
                                          "/CharProcs << >> /Encoding << /Differences [] >> ") +
                              c.extra + " >>"});
    PDF::VokFont font(d->pdf->GetSDFDoc().GetObj(10));
    const double* box = qzVokFontType3BBox(&font);
    // A null box has to stop the test here, because the loop below indexes it.
    ASSERT_NE(box, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(box[i], c.box[i]) << c.extra << " " << i;
  }
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

TEST_F(FontNames, FoundCodesAndTheLibraryDocument) {
  const UInt32 code = 0x41;
  // With no font the code stands for itself, and with no code either the answer is 0.
  EXPECT_EQ(qzFontFoundCode(nullptr, &code), 0x41u);
  EXPECT_EQ(qzFontFoundCode(nullptr, nullptr), 0u);

  auto d = qztest::MakeDoc("");
  SDF::Obj* root = d->pdf->GetSDFDoc().GetRoot();
  EXPECT_EQ(qzDocGetLibraryDoc(d->doc), d->pdf.get());
  EXPECT_EQ(qzDocGetLibraryDoc(nullptr), nullptr);
  // This mapping is checked before the release as well, so the null it gives afterwards is known
  // to come from the release.
  EXPECT_EQ(qzObjGetEngineDoc(root), d->doc);
  qzDocReleaseLibraryDoc(d->doc);
  // The document is no longer the engine document of the library's, and
  // what needs the library document yields nothing.
  EXPECT_EQ(qzDocGetLibraryDoc(d->doc), nullptr);
  EXPECT_EQ(qzdDocMapGet(d->pdf.get()), nullptr);
  EXPECT_EQ(qzObjGetEngineDoc(root), nullptr);
  EXPECT_EQ(qzDocGetScratchDict(d->doc), nullptr);
  EXPECT_EQ(qzDocNewIndirectDict(d->doc), nullptr);
  // Releasing a second time, or releasing no document, must do nothing.
  qzDocReleaseLibraryDoc(d->doc);
  qzDocReleaseLibraryDoc(nullptr);
  // The library document stays usable by the one that opened it.
  EXPECT_EQ(d->pdf->GetPageCount(), 1);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

std::clock_t g_progress_now = 0;
// Each reading lies one tick more than the progress interval after the last, so a report held back
// until an interval has passed is always due, whatever the real time.
std::clock_t ProgressClock() { return g_progress_now += kVokProgressInterval + 1; }

TEST_F(FontNames, EmbeddedFontTable) {
  auto d = qztest::MakeDoc("", qztest::kHelvetica,
                           {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /SelvoFont true >>",
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
  PDF::VokFont* marked = qzDocGetVokFontForObj(d->doc, d->pdf->GetSDFDoc().GetObj(10));
  PDF::VokFont* plain = qzDocGetVokFontForObj(d->doc, d->pdf->GetSDFDoc().GetObj(11));
  ASSERT_NE(marked, nullptr);
  ASSERT_NE(plain, nullptr);
  const std::string file = testing::TempDir() + "qzd_embedded_font.ttf";
  // An empty file is enough: it only has to exist so that its deletion can be seen later.
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(qzDocAddEmbeddedFont(d->doc, "ABCDEF+Marked-Bold", marked, file.c_str()), 0u);
  // A null path means the entry has no temporary file to delete.
  ASSERT_EQ(qzDocAddEmbeddedFont(d->doc, "Plain", plain, nullptr), 0u);
  struct Case {
    const char* name;
    PDF::VokFont* found;
    Int32 mark;
  };
  // The subset prefix is skipped in the stored name as well as in the asked one, but only when it
  // has six letters: XYZ+Plain is compared whole and finds nothing, while GHIJKL+Plain finds
  // Plain.
  const Case cases[] = {
      {"Marked-Bold", marked, 1},        // the entry's prefix skipped
      {"QWERTY+Marked-Bold", marked, 1}, // and the asked name's
      {"XYZ+Plain", nullptr, 0},         // not a six-letter prefix
      {"GHIJKL+Plain", plain, 0},        // no engine mark
      {"Missing", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from -1 shows that the mark is written in every row, including a 0 when nothing is
    // found.
    Int32 mark = -1;
    EXPECT_EQ(qzDocFindEmbeddedFont(d->doc, c.name, &mark), c.found);
    EXPECT_EQ(mark, c.mark);
  }
  // This lookup compares the stored name exactly, prefix included, unlike the search above.
  EXPECT_EQ(qzDocLookupEmbeddedFont(d->doc, "ABCDEF+Marked-Bold"), marked);
  EXPECT_EQ(qzDocLookupEmbeddedFont(d->doc, "Marked-Bold"), nullptr);
  EXPECT_EQ(qzDocFindEmbeddedFont(nullptr, "Plain", nullptr), nullptr);
  // The document's release deletes the entries' temporary font files and
  // then frees its fonts, reporting progress 1 with an empty text.
  struct Seen {
    std::vector<Int32> values;
    std::vector<std::string> texts;
  } seen;
  // The zeroed record comes from the C heap and is handed to vokProgressFree at the end. The
  // callback is a plain function pointer, so its lambda captures nothing and reaches seen through
  // the user field; seen has to outlive the reports.
  auto* progress = static_cast<VOKProgress*>(std::calloc(1, sizeof(VOKProgress)));
  progress->user = &seen;
  progress->report = [](void* u, Int32 value, const char* text) {
    static_cast<Seen*>(u)->values.push_back(value);
    static_cast<Seen*>(u)->texts.push_back(text);
  };
  // A zeroed record already holds an empty last text; "loading" makes the empty text reported
  // later a different one.
  std::strcpy(progress->last_text, "loading");
  vokSetProgressClock(&ProgressClock);
  qzdSetProgress(progress);
  // The clock and the progress record are installed before this call because the release itself
  // reports. Both are taken out again before the record is freed, so the engine is not left
  // pointing at it.
  qzDocFree(d->doc);
  d->doc = nullptr;
  qzdSetProgress(nullptr);
  vokSetProgressClock(nullptr);
  EXPECT_FALSE(vokFExists(file.c_str()));
  // Exactly one report is expected, although the table has two entries.
  EXPECT_EQ(seen.values, (std::vector<Int32>{1}));
  EXPECT_EQ(seen.texts, (std::vector<std::string>{""}));
  vokProgressFree(progress);
  qzDocFreeEmbeddedFonts(nullptr, 3);  // nothing for no table
}

}  // namespace
}  // namespace zel
