// Font-name analysis: standard-font aliases, the name splitter, the
// registered-file lookup, the Base-14 family heuristics, face matching and
// the font request built from a font dictionary.
#include <gtest/gtest.h>

#include <string>

#include "FontSupport/FontRequest.h"
#include "PDF/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontNames.h"
#include "SDF/Obj.h"
#include "FontTestDocs.h"

namespace zel {
namespace PDF {
namespace {

using FontSupport::FontRequest;
using namespace Fnt;

// The kinds in these tables are a group base plus a style: Times starts at 0, Helvetica and Arial
// at 4, Courier at 8, and bold adds 1, italic adds 2. Helvetica-Oblique is 4 + 2 = 6 and
// CourierNewPS-BoldItalicMT is 8 + 3 = 11. Symbol (12) and ZapfDingbats (13) stand alone.
constexpr Int32 kNull = kNoStandardKind;

TEST(FontNames, StandardKindOfBaseFont) {
  struct Case {
    const char* name;
    Int32 kind;
  };
  const Case cases[] = {
      {"ABCDEF+Arial,BoldItalic", 7},
      {"Helvetica-Oblique", 6},
      {"TimesNewRomanPS-BoldMT", 1},
      {"TimesNewRomanPSMT", 0},
      {"Times New Roman,Italic", 2},
      {"Times", kNull},
      {",Arial", 4},  // commas are dropped for BaseFont names
      {"Arial-BoldMT", 5},
      {"HelveticaNeue-Bold", 5},
      {"Helvetica-Condensed-Oblique", 6},
      {"Helvetica-Regular", 4},
      {"CourierNewPS-BoldItalicMT", 11},
      {"Courier-BoldOblique", 11},
      {"SymbolMT", 12},
      {"ZapfDingbats", 13},
      {"Verdana", kNull},
      {"ArialNarrow", kNull},
      {"", kNull},
  };
  for (const Case& c : cases) EXPECT_EQ(GetStandardFontKindOfBaseFont(c.name), c.kind) << c.name;
  // A null pointer is accepted as input and gets the same answer as an unknown name.
  EXPECT_EQ(GetStandardFontKindOfBaseFont(nullptr), kNull);
}

// Differs from the BaseFont variant in how it treats a leading comma: ",Arial" is kind 4 there but
// no standard font here. Symbol has no styled kinds, so "Symbol,Italic" stays 12.
TEST(FontNames, StandardKindKeepsLeadingSeparator) {
  struct Case {
    const char* name;
    Int32 kind;
  };
  const Case cases[] = {
      {"Helvetica-Oblique", 6}, {"TimesNewRomanPS-BoldMT", 1}, {"Times", kNull},
      {",Arial", kNull},        {"Arial,Bold", 5},             {"ARIAL", 4},
      {"Symbol,Italic", 12},    {"CourierNew,BoldItalic", 11}, {"Helvetica-Oblique-Bold", 7},
  };
  // Three rounds: answers kept from earlier calls, and names asked again
  // after theirs were dropped, are the same as the first answers.
  for (int round = 0; round < 3; ++round)
    for (const Case& c : cases) EXPECT_EQ(GetStandardFontKind(c.name), c.kind) << c.name << " round " << round;
  EXPECT_EQ(GetStandardFontKind(nullptr), kNull);
  // Extra words change the answer for the same name, kept or not.
  EXPECT_EQ(GetStandardFontKind("Arialmedium"), kNull);
  // The extra word is disregarded when the name is matched, so "Arialmedium" is taken as plain
  // Arial, kind 4.
  EXPECT_EQ(GetStandardFontKind("Arialmedium", {"medium"}), 4);
  // Asked again without the word straight after the call with it: an answer remembered by name
  // alone would come back as 4 here.
  EXPECT_EQ(GetStandardFontKind("Arialmedium"), kNull);
  EXPECT_EQ(GetStandardFontKind(""), kNull);
  // The name is 9 + 80 = 89 characters long. The check compares two calls with each other, so it
  // pins that the answer is repeatable, not which kind it is.
  const std::string long_name = "Helvetica" + std::string(80, ',');
  EXPECT_EQ(GetStandardFontKind(long_name.c_str()), GetStandardFontKind(long_name.c_str()));
}

// Case and hyphens do not count, and a name that is a prefix of the other sorts before it. The
// result is checked as exactly -1, 0 or 1, not merely by its sign.
TEST(FontNames, CompareFontNames) {
  EXPECT_EQ(CompareFontNames("Times-Roman", "timesroman"), 0);
  EXPECT_EQ(CompareFontNames("Arial", "ArialMT"), -1);
  EXPECT_EQ(CompareFontNames("ArialMT", "Arial"), 1);
  EXPECT_EQ(CompareFontNames("a", "b"), -1);
  // If the leading comma were passed over, the names would be equal and the result 0. It is
  // compared instead, and ',' sorts before 'a'.
  EXPECT_EQ(CompareFontNames(",a", "a"), -1);  // the first characters always count
  EXPECT_EQ(CompareFontNames("", ""), 0);
}

TEST(FontNames, SplitFontName) {
  struct Case {
    const char* in;
    const char* family;
    const char* style;
    bool bold, italic;
  };
  // Spaces are dropped and the letter after one is raised, so "comic sans ms" gives "comicSansMs".
  // A style word that means neither bold nor italic stays in the family as well: "Arial-Narrow"
  // gives family "ArialNarrow" and style "Narrow". Black and Demi count as bold. The long alphabet
  // row is cut to 31 characters.
  const Case cases[] = {
      {"ABCDEF+Arial,Bold", "Arial", "Bold", true, false},
      {"Arial-Narrow", "ArialNarrow", "Narrow", false, false},
      {"Trebuchet MS,Italic", "TrebuchetMS", "Italic", false, true},
      {"TimesNewRomanPSMT", "TimesNewRoman", "", false, false},
      {"Arial-BoldItalicMT", "Arial", "BoldItalicMT", true, true},
      {"Times New Roman,BoldItalic", "TimesNewRoman", "BoldItalic", true, true},
      {"Futura-Black", "Futura", "Black", true, false},
      {"Myriad-DemiOblique", "Myriad", "DemiOblique", true, true},
      {"-Arial", "Arial", "", false, false},  // a separator at index 0 splits nothing
      {"comic sans ms", "comicSansMs", "", false, false},
      {"Gill_Sans", "Gill_Sans", "", false, false},
      {"Abcdefghijklmnopqrstuvwxyz0123456789", "Abcdefghijklmnopqrstuvwxyz01234", "", false, false},
      {"Caf\xc3\xa9 Noir", "Caf\xc3\xa9Noir", "", false, false},
      {"Bad\xff name", "Bad\xff name", "", false, false},  // invalid UTF-8 is kept as it is
  };
  for (const Case& c : cases) {
    // The family string is both input and output: it carries the full name in and comes back
    // reduced to the family.
    std::string family = c.in, style;
    // Both flags start as true, so the rows that expect false also prove that the call writes them
    // rather than leaving them alone.
    bool bold = true, italic = true;
    SplitFontName(family, style, bold, italic);
    EXPECT_EQ(family, c.family) << c.in;
    EXPECT_EQ(style, c.style) << c.in;
    EXPECT_EQ(bold, c.bold) << c.in;
    EXPECT_EQ(italic, c.italic) << c.in;
  }
}

TEST(FontNames, FindIgnoringCase) {
  // "Semi" takes up indexes 0 to 3, so the match starts at 4.
  EXPECT_EQ(FindIgnoringCase("SemiBOLDItalic", "bold"), 4);
  EXPECT_EQ(FindIgnoringCase("Regular", "bold"), -1);
  // Empty text never matches, not even an empty pattern, while an empty pattern in non-empty text
  // is found at 0.
  EXPECT_EQ(FindIgnoringCase("", ""), -1);
  EXPECT_EQ(FindIgnoringCase("x", ""), 0);
  EXPECT_EQ(FindIgnoringCase("ab", "abc"), -1);
}

TEST(FontNames, LookupSubstFontFile) {
  // The registry is shared state that outlives a single test, so it is emptied before the entries
  // are added and again at the end.
  ClearSubstFontFileRegistry();
  RegisterSubstFontFile("Garamond", "Regular", UString(StringRef("/f/gara.ttf")), 0);
  RegisterSubstFontFile("Garamond", "Italic", UString(StringRef("/f/garai.ttf")), 1);
  RegisterSubstFontFile("Garamond", "Bold", UString(StringRef("/f/garab.ttf")), 2);
  RegisterSubstFontFile("My Font", "Bold", UString(StringRef("/f/my.ttf")), 3);
  struct Case {
    const char* name;
    bool found;
    const char* path;
    Int32 index;
  };
  // "Garamond-BoldItalic" asks for both styles, but no such entry is registered, so the Italic
  // file with index 1 wins over the Bold one with index 2. The splitter would turn "My Font" into
  // "MyFont", which is not registered; the entry is found by the name as given, and its Bold file
  // is accepted although no style was asked for.
  const Case cases[] = {
      {"Garamond", true, "/f/gara.ttf", 0},
      {"XYZABC+Garamond,Italic", true, "/f/garai.ttf", 1},
      {"Garamond-BoldItalic", true, "/f/garai.ttf", 1},  // italic before bold
      {"Garamond,Bold", true, "/f/garab.ttf", 2},
      {"Garamond,Narrow", false, "", 0},  // the family is "GaramondNarrow"
      {"My Font", true, "/f/my.ttf", 3},             // the unchanged name, its first style
      {"Palatino", false, "", 0},
  };
  for (const Case& c : cases) {
    UString path;
    Int32 index = -1;
    const bool found = LookupSubstFontFile(c.name, path, index);
    EXPECT_EQ(found, c.found) << c.name;
    // After a miss only the return value is checked; the test makes no demand on the path and
    // index then.
    if (found) {
      EXPECT_EQ(path.ConvertToUtf8(), c.path) << c.name;
      EXPECT_EQ(index, c.index) << c.name;
    }
  }
  ClearSubstFontFileRegistry();
  UString path;
  Int32 index = 0;
  // Garamond was found before the registry was emptied, so this shows that no earlier answer
  // survives the clearing.
  EXPECT_FALSE(LookupSubstFontFile("Garamond", path, index));
}

FontRequest RequestFor(const char* family, UInt16 style = 0) {
  FontRequest r;
  r.SetFamilyName(StringRef(family));
  // The argument is a set of style bits, so bold and italic can be combined in one call. Zero
  // leaves the style as the request was constructed.
  if (style) r.SetWeight(style);
  return r;
}

TEST(FontNames, Base14FamilyKinds) {
  constexpr UInt16 kBold = FontRequest::kWeightBold, kItalic = FontRequest::kItalic;
  struct Case {
    const char* family;
    UInt16 style;
    Int32 exact, family_kind;
  };
  // The kinds use the same numbering as the tables above. The exact lookup accepts a small set of
  // names in any letter case; the family lookup also guesses from words in the name, so "Georgia"
  // falls to Times (0) and "DejaVu Sans" to Helvetica (4). Bold italic "Arial" shows the gap: no
  // exact kind, but 4 + 3 = 7 by family.
  const Case cases[] = {
      {"HELVETICA", kBold, 5, 5},
      {"Times Roman", kItalic, 2, 2},
      {"times", 0, 0, 0},
      {"Courier New", 0, 8, 8},
      {"Garamond Premier", 0, kNull, kNull},
      {"Book Antiqua Palatino", 0, kNull, 0},
      {"Georgia", 0, kNull, 0},
      {"Arial", kBold | kItalic, kNull, 7},
      {"Calibri", 0, kNull, 4},
      {"DejaVu Sans", 0, kNull, 4},
      {"Microsoft Sans Serif", 0, kNull, 4},
      {"Akzidenz-Grotesk", 0, kNull, 4},
      {"Consolas", 0, kNull, kNull},
      {"Verdana", 0, kNull, kNull},
  };
  for (const Case& c : cases) {
    const FontRequest r = RequestFor(c.family, c.style);
    EXPECT_EQ(ExactBase14Kind(r), c.exact) << c.family;
    EXPECT_EQ(FamilyBase14Kind(r), c.family_kind) << c.family;
  }
  // Weight class 7 counts as bold, 8 does not.
  FontRequest heavy = RequestFor("Helvetica");
  heavy.SetWeightClass(7);
  // Plain Helvetica is 4 and bold adds 1.
  EXPECT_EQ(HelveticaVariant(heavy), 5);
  heavy.SetWeightClass(8);
  // The variant functions take only the style from the request: the family is still Helvetica, yet
  // the answer is plain Courier, 8.
  EXPECT_EQ(CourierVariant(heavy), 8);
}

TEST(FontNames, FaceMatchesFamily) {
  struct Case {
    const char* face_family;
    const char* face_style;
    const char* requested;
    bool match;
  };
  // Some faces stand in for a requested family, such as Liberation Serif for Times New Roman, but
  // the face name must have its words apart: "LiberationSerif" fails. Underscores and hyphens
  // count as word breaks. The face style can supply a missing word, so "Arial" with style "Narrow"
  // satisfies "Arial Narrow", while "Regular" does not.
  const Case cases[] = {
      {"Liberation Serif", "Regular", "times new roman", true},
      {"LiberationSerif", "Regular", "Times New Roman", false},
      {"Times_New-Roman", "Regular", "Times New Roman", true},
      {"Arimo", "Bold", "Arial", true},
      {"Open Sans", "Regular", "Arial", true},
      {"DejaVu Sans", "Book", "Arial", false},
      {"Arial", "Narrow", "Arial Narrow", true},
      {"Arial", "Regular", "Arial Narrow", false},
      {"Arial Unicode MS", "Regular", "Arial Unicode", true},
      {"arial", "Regular", "Arial", false},  // case counts
      {"Arial", "Regular", "Arial", true},
      {"", "", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaceMatchesFamily(c.face_family, c.face_style, c.requested), c.match)
        << c.face_family << " / " << c.requested;
}

Font FontOf(RefCountedPtr<SDF::SDFDoc>& doc, int num) { return Font(doc->GetObj(num)); }

TEST(FontNames, BuildFontRequest) {
  // Flags: 1 fixed, 2 serif, 64 italic, 262144 force bold.
  struct Case {
    const char* font;
    const char* descriptor;  // empty: none
    const char* family;
    bool bold, italic, fixed, serif;
  };
  // Flags 262210 is 262144 + 64 + 2: bold, italic and serif. Flags 33 is 32 + 1: fixed. A
  // FontWeight must exceed 600 to count as bold. FontFamily replaces the shorter "Ab" but not
  // "LongerName". Without a descriptor the name decides: "-Bold" sets bold, while "-BoldItalic"
  // sets neither flag. A prefix of eight letters before the plus sign is not a subset tag and
  // stays.
  const Case cases[] = {
      {"/BaseFont /XYZABC+Consolas-Bold", "", "Consolas-Bold", true, false, true, false},
      {"/BaseFont /XYZABC+Consolas-BoldItalic", "", "Consolas-BoldItalic", false, false, true, false},
      {"/BaseFont /Foo", "/FontName /Foo /Flags 32 /FontWeight 601", "Foo", true, false, false, false},
      {"/BaseFont /Foo", "/FontName /Foo /Flags 32 /FontWeight 600", "Foo", false, false, false, false},
      {"/BaseFont /Foo", "/FontName /Foo /Flags 262210", "Foo", true, true, false, true},
      {"/BaseFont /Foo", "/FontName /Foo /Flags 33", "Foo", false, false, true, false},
      {"/BaseFont /Foo", "/FontName /ABCDEF+LongerName /FontFamily (Short) /Flags 32", "LongerName", false, false,
       false, false},
      {"/BaseFont /Foo", "/FontName /Ab /FontFamily (Georgia) /Flags 32", "Georgia", false, false, false, true},
      {"/BaseFont /DejaVuSansMono", "", "DejaVuSansMono", false, false, true, false},
      {"/BaseFont /NotoSerif", "", "NotoSerif", false, false, false, true},
      {"/BaseFont /SourceCodePro", "", "SourceCodePro", false, false, true, false},
      {"/BaseFont /PTSans-Serif", "", "PTSans-Serif", false, false, false, false},
      {"/BaseFont /ABCDEFGH+Name", "", "ABCDEFGH+Name", false, false, false, false},
  };
  for (const Case& c : cases) {
    std::map<int, std::string> objs;
    std::string font = std::string("<< /Type /Font /Subtype /TrueType ") + c.font;
    // The reference and object 4 are added together, so a row without a descriptor has no dangling
    // reference to it.
    if (*c.descriptor) {
      font += " /FontDescriptor 4 0 R";
      objs[4] = std::string("<< /Type /FontDescriptor ") + c.descriptor + " >>";
    }
    objs[3] = font + " >>";
    auto doc = fonttest::MakeFontDoc(objs);
    const FontRequest r = BuildFontRequest(FontOf(doc, 3));
    EXPECT_EQ(r.GetFamilyName().ToStdString(), c.family) << c.font << c.descriptor;
    EXPECT_EQ(r.HasStyle(6), c.bold) << c.font << c.descriptor;
    EXPECT_EQ(r.IsItalic(), c.italic) << c.font << c.descriptor;
    EXPECT_EQ(r.HasStyle(FontRequest::kMonospace), c.fixed) << c.font << c.descriptor;
    EXPECT_EQ(r.HasStyle(FontRequest::kSerif), c.serif) << c.font << c.descriptor;
    // A request built from the dictionary has type 0; the next test relies on this to tell a
    // stored request apart.
    EXPECT_EQ(r.GetType(), 0u);
  }
}

TEST(FontNames, BuildFontRequestReadsStoredRequest) {
  FontRequest stored = RequestFor("Stored Family", FontRequest::kItalic);
  // Any type other than 0 works here, because it can then only have come from the stored request.
  stored.SetType(24);
  // The serialised text is placed in the dictionary as a PDF name, so it must consist of
  // characters that a name can hold.
  const std::string hex = stored.Serialize().View().ToStdString();
  auto doc = fonttest::MakeFontDoc({{3, "<< /Type /Font /Subtype /TrueType /BaseFont /Other /__zelSubst /" + hex + " >>"},
                                    {5, "<< /Type /Font /Subtype /TrueType /BaseFont /Other /__zelSubst /zz >>"}});
  const FontRequest r = BuildFontRequest(FontOf(doc, 3));
  // The whole request must match, including family and type, although BaseFont says "Other": a
  // readable stored request overrides the rest of the dictionary.
  EXPECT_EQ(r, stored);
  // A value that is no serialised request is passed over.
  EXPECT_EQ(BuildFontRequest(FontOf(doc, 5)).GetFamilyName().ToStdString(), "Other");
}

}  // namespace
}  // namespace PDF
}  // namespace zel
