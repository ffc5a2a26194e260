// The standard 14 fonts: the generated width tables, widths of standard
// fonts without /Widths, the font objects of the resource document, new
// standard fonts in a document, and the Base-14 face provider.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/MorlexResources.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "FontTestDocs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace zel {
namespace PDF {
namespace {

using fonttest::MakeFontDoc;
using fonttest::ThrownMessage;

// One expected width: kind indexes the standard fonts from 0 to 13, the same index GetBase14Font
// and BuiltInStandardWidthTable take, and width is in thousandths of the em.
struct WidthCase {
  Int32 kind;
  const char* glyph;
  double width;
};

// Published AFM widths of the standard fonts.
constexpr WidthCase kAfmWidths[] = {
    {0, "A", 722},        {0, "a", 444},         {0, "W", 944},       {0, "space", 250},
    {1, "a", 500},        {1, "W", 1000},        {2, "A", 611},       {2, "W", 833},
    {3, "A", 667},        {3, "W", 889},         {4, "A", 667},       {4, "space", 278},
    {4, "a", 556},        {5, "A", 722},         {6, "A", 667},       {7, "A", 722},
    {8, "A", 600},        {9, "W", 600},         {10, "space", 600},  {11, "a", 600},
    {12, "alpha", 631},   {12, "Alpha", 722},    {12, "summation", 713}, {12, "space", 250},
    {13, "a1", 974},      {13, "a2", 961},       {13, "a191", 918},   {13, "space", 278},
};

TEST(Base14Widths, GlyphWidthsMatchTheAfmMetrics) {
  for (const WidthCase& c : kAfmWidths) {
    SCOPED_TRACE(std::string(Fnt::GetBase14Font(c.kind).name) + " " + c.glyph);
    // A value no case expects, so a lookup that reports success without storing a width fails the
    // comparison below.
    double w = -1;
    ASSERT_TRUE(Fnt::LookupGlyphWidth(Fnt::BuiltInStandardWidthTable(c.kind), c.glyph, w));
    EXPECT_EQ(w, c.width);
  }
  double w = 0;
  // A name that belongs to another font's table is a miss: a1 is a ZapfDingbats name (kind 13) and
  // A is absent there, though both are found in the right table above.
  EXPECT_FALSE(Fnt::LookupGlyphWidth(Fnt::BuiltInStandardWidthTable(4), "a1", w));
  EXPECT_FALSE(Fnt::LookupGlyphWidth(Fnt::BuiltInStandardWidthTable(13), "A", w));
  // Kinds run from 0 to 13, so 14 and -1 are the nearest values outside the range; both give null
  // rather than a neighbouring table.
  EXPECT_EQ(Fnt::BuiltInStandardWidthTable(14), nullptr);
  EXPECT_EQ(Fnt::BuiltInStandardWidthTable(-1), nullptr);
}

// Walks each bucket's chain from First through Next and hashes each entry's name again. An entry
// chained under the wrong bucket would be missed by a lookup that starts from the name's hash.
TEST(Base14Widths, TablesAreChainedByTheNameHash) {
  for (Int32 k = 0; k < Fnt::kStandardFontCount; ++k) {
    SCOPED_TRACE(Fnt::GetBase14Font(k).name);
    const Fnt::StandardWidthTable* t = Fnt::BuiltInStandardWidthTable(k);
    ASSERT_NE(t, nullptr);
    // Rules out a stub table, for which the bucket checks below would pass with little or nothing
    // to check.
    ASSERT_GT(t->size, 150u);
    // Counts entries over the whole walk; an entry dropped from its chain, or reachable from two,
    // makes the total differ from the bucket count.
    UInt32 entries = 0;
    for (UInt32 b = 0; b < t->size; ++b) {
      for (const Fnt::StandardWidthEntry* e = t->First(b); e; e = t->Next(*e)) {
        ++entries;
        EXPECT_EQ(Fnt::StandardWidthHash(t->NameOf(*e), t->size), b) << t->NameOf(*e);
      }
    }
    // One bucket per entry.
    EXPECT_EQ(entries, t->size);
  }
}

// The widths pointer in the font records is state shared by the whole process, so the order
// matters: detach, read a font while detached, then reinstall. The checks are EXPECT and not
// ASSERT, so one that fails still lets the test go on to reinstall the tables.
TEST(Base14Widths, TerminationDetachesAndStartUpReinstallsTheTables) {
  const Fnt::StandardWidthTable* before = Fnt::GetBase14Font(4).widths;
  EXPECT_EQ(before, Fnt::BuiltInStandardWidthTable(4));
  Fnt::FreeStandardFontWidthTables();
  EXPECT_EQ(Fnt::GetBase14Font(4).widths, nullptr);
  // A standard font read meanwhile still gets its real widths.
  auto doc = MakeFontDoc({{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  EXPECT_EQ(Font(doc->GetObj(5)).GetWidth('A'), 667);
  // Must run before the test ends, or later tests would find null widths in the records. The loop
  // then checks that each of the kinds points at its built-in table again, not just kind 4.
  Fnt::BuildStandardFontWidthTables();
  for (Int32 k = 0; k < Fnt::kStandardFontCount; ++k)
    EXPECT_EQ(Fnt::GetBase14Font(k).widths, Fnt::BuiltInStandardWidthTable(k));
}

// One simple font and one code: dict is a fragment spliced into a Type1 font dictionary, and width
// is what GetWidth must return for code.
struct FontWidthCase {
  const char* dict;
  UInt32 code;
  double width;
};

// With no /Widths the width is reached in steps: code to glyph name by the encoding, then name to
// width in the standard table. Under /Differences [65 /a1], code 65 becomes a1, which Times-Roman
// lacks, so the result is 0 and not the 722 of its A.
TEST(Base14Widths, SimpleFontsWithoutWidthsTakeTheStandardWidths) {
  const FontWidthCase cases[] = {
      {"/BaseFont /Helvetica", 'A', 667},
      {"/BaseFont /Helvetica", ' ', 278},
      {"/BaseFont /Helvetica", 9, 278},  // white space takes the space width
      {"/BaseFont /Helvetica-Bold", 'A', 722},
      {"/BaseFont /Times-Roman", 'a', 444},
      {"/BaseFont /Times-BoldItalic", 'W', 889},
      {"/BaseFont /Courier-Oblique", 'x', 600},
      // Standard encoding: 0x27 is quoteright, WinAnsi makes it quotesingle.
      {"/BaseFont /Times-Roman", 0x27, 333},
      {"/BaseFont /Times-Roman /Encoding /WinAnsiEncoding", 0x27, 180},
      {"/BaseFont /Helvetica /Encoding /WinAnsiEncoding", 0xE9, 556},  // eacute
      {"/BaseFont /Times-Roman /Encoding << /Differences [65 /a1] >>", 'A', 0},
      // The built-in encodings of the symbolic fonts.
      {"/BaseFont /Symbol", 'a', 631},
      {"/BaseFont /Symbol", 'A', 722},
      {"/BaseFont /Symbol", 0xE5, 713},  // summation
      {"/BaseFont /ZapfDingbats", '!', 974},
      {"/BaseFont /ZapfDingbats", 0xFE, 918},  // a191
      {"/BaseFont /ZapfDingbats", 0x80, 390},  // a89, the first ornament bracket
      {"/BaseFont /ZapfDingbats", 0x8D, 334},  // a96, the last one
      // Other names of the standard fonts.
      {"/BaseFont /Arial", 'A', 667},
      {"/BaseFont /Arial,Bold", 'A', 722},
      {"/BaseFont /TimesNewRoman,Italic", 'A', 611},
      {"/BaseFont /CourierNew,BoldItalic", 'A', 600},
  };
  for (const FontWidthCase& c : cases) {
    SCOPED_TRACE(std::string(c.dict) + " code " + std::to_string(c.code));
    // Each case gets a document of its own, with the font as object 5, so nothing computed for one
    // font can carry over through a shared dictionary.
    auto doc = MakeFontDoc({{5, std::string("<< /Type /Font /Subtype /Type1 ") + c.dict + " >>"}});
    EXPECT_EQ(Font(doc->GetObj(5)).GetWidth(c.code), c.width);
  }
}

// The standard width of Helvetica's A is 667, so 123 can come from /Widths alone: code 65 minus
// /FirstChar 65 is index 0 of the array.
TEST(Base14Widths, GivenWidthsWinOverTheStandardOnes) {
  auto doc = MakeFontDoc(
      {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 65 /Widths [123] >>"}});
  Font f(doc->GetObj(5));
  EXPECT_EQ(f.GetWidth('A'), 123);
}

// This lookup takes the standard name itself. Arial is accepted as a /BaseFont in the width cases
// above, but here it gives null. Unlike a bare font made by name, the font carries its program,
// hence IsEmbedded and a program that is not empty.
TEST(Base14Resources, FontObjectsOfTheResourceDocument) {
  std::unique_ptr<Fnt::Type1Font> font = GetBase14Font("Courier-Bold");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->GetStandardType1FontType(), Font::e_courier_bold);
  EXPECT_EQ(font->GetWidth('A'), 600);
  EXPECT_TRUE(font->IsEmbedded());
  EXPECT_TRUE(font->LoadFont());
  EXPECT_FALSE(font->GetFontProgram().empty());
  EXPECT_EQ(GetBase14Font("Arial"), nullptr);
}

// Every glyph of a face as FreeType gives it: the name, then the outline's
// points, tags and contour ends and the advance, unscaled and unhinted,
// then hinted and unhinted at two sizes.
std::vector<std::string> GlyphsOfProgram(FT_Library library, const std::vector<Byte>& program) {
  // Stays empty when FreeType can't open the program; callers must check the size, since two
  // failed programs would otherwise compare equal.
  std::vector<std::string> out;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0, &face) != 0) return out;
  // Indexed by l below: 0 is the unscaled load, 1 the hinted one, 2 the unhinted one at a set
  // size.
  const FT_Int32 loads[] = {FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, FT_LOAD_NO_BITMAP,
                            FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP};
  // Character sizes in 26.6 fixed point, 64 units to the point: 11 * 64 + 7 = 711 is about 11.11
  // points, a fractional size that exercises rounding. The first element is a placeholder, because
  // the unscaled pass sets no size.
  const FT_F26Dot6 sizes[] = {0, 11 * 64 + 7, 37 * 64};
  // Entry 0 describes the face as a whole. The glyph count must stay first in it, as a caller
  // reads it back as a leading number.
  out.push_back(std::to_string(face->num_glyphs) + " " + std::to_string(face->units_per_EM) + " " +
                std::to_string(face->bbox.xMin) + " " + std::to_string(face->bbox.yMax));
  for (int s = 0; s < 3; ++s) {
    // Pass s = 0 runs l = 0 alone; passes 1 and 2 run l = 1 and 2. That makes five rounds over the
    // glyphs, so the result holds 1 + 5 * num_glyphs entries.
    for (int l = s == 0 ? 0 : 1; l < (s == 0 ? 1 : 3); ++l) {
      if (s > 0) FT_Set_Char_Size(face, 0, sizes[s], 96, 96);
      for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        // Cleared for each glyph, so a glyph without a name gives an empty string and not the name
        // of the one before.
        char name[64] = {};
        FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), name, sizeof name);
        std::string r = name;
        const FT_Error err = FT_Load_Glyph(face, static_cast<FT_UInt>(g), loads[l]);
        // The error code is part of the entry, so a glyph that fails to load in one program but
        // not in the other shows up as a difference.
        r += " " + std::to_string(err);
        if (err == 0) {
          // The glyph slot belongs to the face and the next load overwrites it, so its numbers are
          // written out as text here and no pointer into it is kept.
          const FT_Outline& o = face->glyph->outline;
          for (int i = 0; i < o.n_points; ++i)
            r += " " + std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y) + ":" +
                 std::to_string(static_cast<int>(o.tags[i]));
          for (int i = 0; i < o.n_contours; ++i) r += " c" + std::to_string(o.contours[i]);
          r += " a" + std::to_string(face->glyph->advance.x) + " b" + std::to_string(face->glyph->metrics.horiBearingX);
        }
        out.push_back(std::move(r));
      }
    }
  }
  // FreeType reads a memory face from the caller's buffer without copying it, so program has to
  // stay alive and unchanged up to this call.
  FT_Done_Face(face);
  return out;
}

// Compares two programs of each standard font: the one stored in the resource document and the one
// the font object hands to FreeType. Their bytes must differ while their glyph names, outlines,
// advances and hinted results agree, so the second can stand in for the first when drawing.
TEST(Base14Resources, FreeTypeReadsAFasterFormWithTheSameGlyphs) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (Int32 kind = 0; kind < Fnt::kStandardFontCount; ++kind) {
    const char* name = Fnt::GetBase14Font(kind).name;
    SCOPED_TRACE(name);
    FontImpl* font = Fnt::GetStandardFont(kind);
    ASSERT_NE(font, nullptr);
    // The embedded program, as documents receive it.
    std::vector<Byte> embedded;
    {
      // Guards the walk through the shared resource document and the decoding of its stream. The
      // block ends the lock before the long glyph comparison, which needs just the copied bytes.
      Common::GlobalLock lock;
      SDF::Obj* file = GetResourceDictionary("F")->FindObj(name)->FindObj("FontDescriptor")->FindObj("FontFile");
      ASSERT_NE(file, nullptr);
      Filters::Filter::Ptr decoded = file->GetDecodedStream();
      Filters::FilterReader reader(*decoded);
      reader.ReadAll(embedded);
    }
    const std::vector<Byte>& read = font->GetFontProgram();
    ASSERT_FALSE(embedded.empty());
    // FreeType read the other form...
    EXPECT_NE(read, embedded);
    // ...and finds every glyph of the embedded one the same.
    const std::vector<std::string> want = GlyphsOfProgram(library, embedded);
    const std::vector<std::string> got = GlyphsOfProgram(library, read);
    // Without this, two programs that both failed to open would give equal empty lists and pass.
    ASSERT_GT(want.size(), 100u);
    ASSERT_EQ(got.size(), want.size());
    // Stops at the first difference. Entry 0 is the face line; for entry i above 0, (i - 1) /
    // num_glyphs is the round and (i - 1) % num_glyphs the glyph. With 300 glyphs, entry 302 is
    // round 1, glyph 1: hinted, at the first size.
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "entry " << i;
    // stol stops at the first space, so it takes the glyph count from the front of entry 0.
    EXPECT_EQ(font->GetFace()->num_glyphs, std::stol(want[0]));
  }
  FT_Done_FreeType(library);
}

// A named glyph is read in one load: its advance must be the one a load
// for the metrics alone gives (Courier's fixed pitch included), for every
// glyph of every standard program.
TEST(Base14Resources, NamedGlyphsTakeTheirAdvanceFromTheOutlineLoad) {
  for (Int32 kind = 0; kind < Fnt::kStandardFontCount; ++kind) {
    FontImpl* font = Fnt::GetStandardFont(kind);
    ASSERT_NE(font, nullptr);
    SCOPED_TRACE(Fnt::GetBase14Font(kind).name);
    std::vector<std::string> names;
    {
      // Held while the names are read from the font's shared face, and released at the end of the
      // block before the glyphs are read through the font's own methods.
      Common::GlobalLock lock;
      FT_Face face = font->GetFace();
      ASSERT_NE(face, nullptr);
      // Starts at 1 because glyph 0 is by convention the one shown for missing characters.
      for (FT_Long g = 1; g < face->num_glyphs; ++g) {
        char name[64] = {};
        // Glyphs with no name are left out, since the loop below can ask for a glyph by name only.
        if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), name, sizeof name) == 0 && name[0]) names.push_back(name);
      }
    }
    ASSERT_GT(names.size(), 100u);
    for (const std::string& name : names) {
      std::vector<Byte> ops;
      std::vector<double> points;
      // Starts at -1 so that an advance left unset can't match the width by chance.
      double advance = -1;
      ASSERT_TRUE(font->ReadNamedGlyph(name.c_str(), ops, points, true, &advance)) << name;
      EXPECT_EQ(advance, font->GetBuiltInGlyphNameWidth(name.c_str())) << name;
    }
    std::vector<Byte> ops;
    std::vector<double> points;
    double advance = -1;
    // A name the font lacks makes the read return false and leaves advance as the caller set it,
    // so a caller can tell it from a glyph of zero width.
    EXPECT_FALSE(font->ReadNamedGlyph("no-such-glyph", ops, points, true, &advance));
    EXPECT_EQ(advance, -1);
  }
}

// GetStandardFont hands out a plain pointer to a shared instance: asking for kind 8 twice gives
// the same object, and callers here don't delete it. Kinds outside 0 to 13 give null.
TEST(Base14Resources, StandardFontsAreMadeOnceAndRecordTheirGlyphNames) {
  FontImpl* courier = Fnt::GetStandardFont(8);
  ASSERT_NE(courier, nullptr);
  EXPECT_EQ(Fnt::GetStandardFont(8), courier);
  EXPECT_EQ(Fnt::GetStandardFont(14), nullptr);
  EXPECT_EQ(Fnt::GetStandardFont(-1), nullptr);
  // Kinds 12 and 13 are requested before the masks are read, so that the names of both symbolic
  // fonts have been recorded by then.
  ASSERT_NE(Fnt::GetStandardFont(12), nullptr);
  ASSERT_NE(Fnt::GetStandardFont(13), nullptr);
  // The mask has one bit per kind, set when that standard font has a glyph of the name.
  EXPECT_NE(Fnt::GetBase14GlyphMask("A") & Fnt::Base14Bit(8), 0);
  EXPECT_NE(Fnt::GetBase14GlyphMask("alpha") & Fnt::Base14Bit(12), 0);
  // 0x3FFF is fourteen one bits, 0 to 13, so this checks that no bit beyond the last kind is set.
  EXPECT_EQ(Fnt::GetBase14GlyphMask("a1") & ~UInt16(0x3FFF), 0);
  EXPECT_NE(Fnt::GetBase14GlyphMask("a1") & Fnt::Base14Bit(13), 0);
  EXPECT_EQ(Fnt::GetBase14GlyphMask("a1") & Fnt::Base14Bit(8), 0);
  EXPECT_EQ(Fnt::GetBase14GlyphMask("no-such-glyph"), 0);
}

// Fonts made without embedding hold little more than their name. The text fonts get
// WinAnsiEncoding, while Symbol and ZapfDingbats get no /Encoding and keep their built-in one.
// Having no /Widths, they depend on the standard width tables.
TEST(Base14Create, BareStandardFonts) {
  struct Case {
    Font::StandardType1Font kind;
    const char* name;
    const char* encoding;  // null: no /Encoding
  };
  const Case cases[] = {
      {Font::e_helvetica, "Helvetica", "WinAnsiEncoding"},
      {Font::e_times_bolditalic, "Times-BoldItalic", "WinAnsiEncoding"},
      {Font::e_courier, "Courier", "WinAnsiEncoding"},
      {Font::e_symbol, "Symbol", nullptr},
      {Font::e_zapf_dingbats, "ZapfDingbats", nullptr},
  };
  SDF::SDFDoc doc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FontImpl> font = FontImpl::Create(doc, c.kind, false);
    ASSERT_TRUE(font);
    SDF::Obj* dict = font->GetSDFObj();
    // The font must be an indirect object, so that several pages can refer to the same dictionary.
    ASSERT_TRUE(dict->IsIndirect());
    EXPECT_STREQ(dict->FindObj("Type")->GetName(), "Font");
    EXPECT_STREQ(dict->FindObj("Subtype")->GetName(), "Type1");
    EXPECT_STREQ(dict->FindObj("BaseFont")->GetName(), c.name);
    SDF::Obj* enc = dict->FindObj("Encoding");
    if (c.encoding) {
      ASSERT_NE(enc, nullptr);
      EXPECT_STREQ(enc->GetName(), c.encoding);
    } else {
      EXPECT_EQ(enc, nullptr);
    }
    EXPECT_EQ(dict->FindObj("Widths"), nullptr);
    EXPECT_EQ(font->GetStandardType1FontType(), c.kind);
    EXPECT_FALSE(font->IsEmbedded());
  }
  SDF::SDFDoc other;
  // The values just outside 0 to 13 on either side, and one far off; each must throw and not make
  // a font of some other kind.
  for (Int32 bad : {-1, 14, 99})
    EXPECT_EQ(ThrownMessage([&] { FontImpl::Create(other, static_cast<Font::StandardType1Font>(bad), false); }),
              "Not a base14 font");
}

// Embeds the same font twice in one document and checks both copies alike, then checks that the
// resource document still holds the one stream seen after the two calls.
TEST(Base14Create, EmbeddedCopiesCarryAFlateProgram) {
  // Read from the resource font before any copy is made, so the copies are compared with values
  // that Create can't have influenced.
  double length1 = 0, length2 = 0;
  {
    Common::GlobalLock lock;
    SDF::Obj* file = GetResourceDictionary("F")
                         ->FindObj("Times-Italic")
                         ->FindObj("FontDescriptor")
                         ->FindObj("FontFile");
    length1 = file->FindObj("Length1")->GetNumber();
    length2 = file->FindObj("Length2")->GetNumber();
  }
  SDF::SDFDoc doc;
  std::unique_ptr<FontImpl> first = FontImpl::Create(doc, Font::e_times_italic, true);
  std::unique_ptr<FontImpl> second = FontImpl::Create(doc, Font::e_times_italic, true);
  SDF::Obj* converted = nullptr;
  {
    Common::GlobalLock lock;
    // Kept as a bare pointer for an identity check at the end: a stream converted anew would have
    // another address.
    converted = GetBase14FontDict("Times-Italic")->FindObj("FontDescriptor")->FindObj("FontFile");
  }
  for (FontImpl* f : {first.get(), second.get()}) {
    ASSERT_TRUE(f);
    SDF::Obj* dict = f->GetSDFObj();
    // The dictionary must belong to the target document and not to the resource document it was
    // copied from.
    EXPECT_EQ(dict->GetDoc(), &doc);
    // An embedded copy is the reverse of a bare font: no /Encoding, but a /Widths array with one
    // entry for each of the 256 codes.
    EXPECT_EQ(dict->FindObj("Encoding"), nullptr);
    EXPECT_EQ(dict->FindObj("Widths")->Size(), 256u);
    SDF::Obj* file = dict->FindObj("FontDescriptor")->FindObj("FontFile");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->FindObj("Filter")->GetName(), "FlateDecode");
    // The lengths describe the decoded program, so compressing the stream must leave them as they
    // were in the resource font.
    EXPECT_EQ(file->FindObj("Length1")->GetNumber(), length1);
    EXPECT_EQ(file->FindObj("Length2")->GetNumber(), length2);
    EXPECT_EQ(file->FindObj("Length3")->GetNumber(), 0);
    EXPECT_TRUE(f->IsEmbedded());
    EXPECT_EQ(f->GetWidth('A'), 611);
    ASSERT_TRUE(f->LoadFont());
    const std::vector<Byte>& program = f->GetFontProgram();
    // Also makes the access to program[0] on the next line valid.
    ASSERT_GT(program.size(), 8u);
    EXPECT_EQ(program[0], 0x80);
    std::vector<Byte> ops;
    std::vector<double> points;
    EXPECT_TRUE(f->GetGlyphPath('A', ops, points, false, nullptr, false, nullptr));
    EXPECT_FALSE(ops.empty());
  }
  // The resource document's stream was converted once: a third call finds
  // the same Flate stream.
  Common::GlobalLock lock;
  EXPECT_EQ(GetBase14FontDict("Times-Italic")->FindObj("FontDescriptor")->FindObj("FontFile"), converted);
  EXPECT_STREQ(converted->FindObj("Filter")->GetName(), "FlateDecode");
  EXPECT_EQ(GetBase14FontDict("NoSuchFont"), nullptr);
}

// A font request and the kind it must lead to; a weight_class of 0 stands for a request that asks
// for no particular weight.
struct ProviderCase {
  const char* family;
  UInt16 weight_class;
  bool italic;
  Int32 kind;  // -1: no face
};

// Each text family has four kinds in a row: the plain one, plus 1 for bold, plus 2 for italic.
// Helv with weight 6 and italic gives 4 + 1 + 2 = 7. Bold starts between 5 and 6, as Courier goes
// from 8 to 9 there. Family names match exactly, so "times" finds nothing, and Symbol is offered
// in its plain style only.
TEST(Base14Provider, RequestsChooseTheKind) {
  const ProviderCase cases[] = {
      {"Helv", 6, true, 7},           {"Helvetica", 0, false, 4},  {"Helvetica", 0, true, 6},
      {"Times", 0, false, 0},         {"Times-Roman", 9, false, 1}, {"Times", 7, true, 3},
      {"Courier", 5, false, 8},       {"Courier", 6, false, 9},     {"Courier", 0, true, 10},
      {"Symbol", 0, false, 12},       {"Symbol", 6, false, -1},     {"Symbol", 0, true, -1},
      {"times", 0, false, -1},        {"Times New Roman", 0, false, -1}, {"ZapfDingbats", 0, false, -1},
      {"Arial", 0, false, -1},        {"", 0, false, -1},
  };
  for (const ProviderCase& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.weight_class) + (c.italic ? " italic" : ""));
    FontSupport::FontRequest r;
    r.SetFamilyName(StringRef(c.family));
    r.SetWeightClass(c.weight_class);
    // Italic is passed through SetWeight, separate from the class given to SetWeightClass, so the
    // two calls don't replace each other.
    if (c.italic) r.SetWeight(FontSupport::FontRequest::kItalic);
    EXPECT_EQ(Fnt::Base14FontProvider::KindOfRequest(r), c.kind);
  }
}

TEST(Base14Provider, FacesOfTheStandardPrograms) {
  // Declared before the provider and the faces because locals are destroyed in reverse order: the
  // library they use has to go last.
  FT::FreeTypeLibrary library;
  Fnt::Base14FontProvider provider(&library);
  EXPECT_EQ(std::string(provider.GetName().Data(), provider.GetName().size()), "Base14FontProvider");

  FontSupport::FontRequest helv;
  helv.SetFamilyName(StringRef("Helv"));
  helv.SetWeightClass(6);
  helv.SetWeight(FontSupport::FontRequest::kItalic);
  std::shared_ptr<FT::FreeTypeFace> face = provider.GetFace(helv, 0, 0);
  ASSERT_TRUE(face);
  ASSERT_NE(face->GetFTFace(), nullptr);
  // family_name may be null in FreeType, and building a std::string from null is undefined, hence
  // the fallback to an empty one.
  EXPECT_NE(std::string(face->GetFTFace()->family_name ? face->GetFTFace()->family_name : "").size(), 0u);
  EXPECT_NE(face->GetFTFace()->style_flags & FT_STYLE_FLAG_BOLD, 0);
  EXPECT_NE(face->GetFTFace()->style_flags & FT_STYLE_FLAG_ITALIC, 0);
  // 64000 is 1000 * 64, a size of 1000 in 26.6 units. The request gave 0 for size and resolution,
  // so these are the provider's own values.
  EXPECT_EQ(face->GetCharSize().first, 64000u);
  EXPECT_EQ(face->GetResolution(), 72u);
  EXPECT_EQ(provider.GetFace(helv, 12, 300), face);  // the slot is reused

  FontSupport::FontRequest courier;
  courier.SetFamilyName(StringRef("Courier"));
  const UInt32 latin[] = {'A', 'z'};
  courier.AddCoverage(latin);
  std::shared_ptr<FT::FreeTypeFace> c1 = provider.GetFace(courier, 0, 0);
  ASSERT_TRUE(c1);
  const UInt32 han[] = {0x4E00};
  // Adds to the coverage already requested, so the face would now need A, z and U+4E00. Courier
  // has no glyph for the last and the request is refused, the second time as well as the first.
  courier.AddCoverage(han);
  EXPECT_FALSE(provider.GetFace(courier, 0, 0));
  EXPECT_FALSE(provider.GetFace(courier, 0, 0));
  // Dropping the coverage brings back the very face handed out before, so a refusal doesn't
  // discard what the slot holds.
  courier.ClearCoverage();
  EXPECT_EQ(provider.GetFace(courier, 0, 0), c1);  // still in its slot

  FontSupport::FontRequest symbol;
  symbol.SetFamilyName(StringRef("Symbol"));
  EXPECT_TRUE(provider.GetFace(symbol, 0, 0));
  // The plain Symbol face was just served, yet the bold request must still be refused: a filled
  // slot doesn't bypass the choice of kind.
  symbol.SetWeightClass(6);
  EXPECT_FALSE(provider.GetFace(symbol, 0, 0));
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {
namespace {

// The bucket of a glyph name: h = h * 17 + byte over its bytes, modulo the
// bucket count; later entries of a bucket come first in its chain.
UInt32 BucketOf(const char* name, UInt32 size) {
  // Unsigned, so long names wrap modulo 2^32 in a defined way. For "ab", h is 97 and then 97 * 17
  // + 98 = 1747; with 200 buckets that gives bucket 147. An empty name gives 0.
  UInt32 h = 0;
  // The cast keeps bytes above 0x7F positive where char is signed; without it they would hash to
  // other buckets.
  for (const char* p = name; *p; ++p) h = h * 17 + static_cast<unsigned char>(*p);
  return h % size;
}

// Checks the bucket layout against the hash written out above and not against the library's own
// function, so a change to that function that no longer fits this formula is noticed.
TEST(Base14GlyphIndex, EveryEntrySitsInItsBucket) {
  for (Int32 kind = 0; kind < 14; ++kind) {
    SCOPED_TRACE(kind);
    const Fnt::StandardWidthTable* t = Fnt::BuiltInStandardWidthTable(kind);
    ASSERT_NE(t, nullptr);
    // BucketOf divides by the size, so zero has to be ruled out first.
    ASSERT_GT(t->size, 0u);
    UInt32 entries = 0;
    for (UInt32 b = 0; b < t->size; ++b)
      for (const Fnt::StandardWidthEntry* e = t->First(b); e; e = t->Next(*e)) {
        EXPECT_EQ(BucketOf(t->NameOf(*e), t->size), b) << t->NameOf(*e);
        ++entries;
      }
    // One bucket per entry.
    EXPECT_EQ(entries, t->size);
  }
  // The one-letter names a and b fall into buckets 97 and 98.
  const Fnt::StandardWidthTable* helvetica = Fnt::BuiltInStandardWidthTable(0);
  for (const auto& [name, bucket] : {std::pair{"a", 97u}, std::pair{"b", 98u}}) {
    // A bucket may chain several names, so the whole chain is searched and the name may sit
    // anywhere in it.
    bool found = false;
    for (const Fnt::StandardWidthEntry* e = helvetica->First(bucket); e; e = helvetica->Next(*e))
      found |= !std::strcmp(helvetica->NameOf(*e), name);
    EXPECT_TRUE(found) << name;
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {
namespace {

// A missing font resource stands for the document's default font: drawing
// text with it many times must reuse one placeholder (each new one would be
// a new font to build and hold).
TEST(Base14Widths, TheDefaultFontStaysOneAcrossItsUses) {
  auto doc = MakeFontDoc({});
  // Kept for comparison by address: the later calls must return this same object and not an equal
  // one.
  SDF::Indirect* helv = doc->GetDefaultFontObj();
  // The first round checks plain reuse; the second and third run after the document has been
  // edited at the end of the round before.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Font(doc->GetDefaultFontObj()).GetWidth('A'), 667);
    EXPECT_EQ(doc->GetDefaultFontObj(), helv) << i;
    // Changes elsewhere in the document leave it as it is.
    doc->CreateIndirectDict()->PutNew<SDF::Name>(SDF::Name("Other"), "Value");
    // The line above adds a new object; this one alters an object that already exists. Neither
    // kind of change may cause a new default font to be made.
    doc->GetObj(1)->PutNew<SDF::Name>(SDF::Name("Changed"), "Yes");
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
