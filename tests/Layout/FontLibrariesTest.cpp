/*
 * Checks how font requests and data paths turn into faces: real DejaVu files are packed with a
 * JSON index into an in-memory archive, a container views that archive, and packed or box
 * libraries are built over the container. Further tests put the box library behind a font context,
 * feed embedded fonts from a fake document, and fix the order in which providers are listed. The
 * archive bytes must outlive the container, and a library must be owned by a shared_ptr before it
 * is asked for faces. The last two tests need no font files: they cover the text key of a style
 * and the choice of a list marker's style.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include "Filters/ChunkedFileContainer.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/impl/FontContext.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"
#include "Layout/FlowDocument/impl/PageTextFonts.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "tests/support/ChunkedArchiveWriter.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

using Container = Filters::ChunkedFileContainer;

// A file that can't be opened yields an empty string and no error, so a missing font shows up only
// later, as a failed lookup or comparison. Binary mode keeps the bytes exact for the comparisons
// with `Read`.
std::string FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The font files come from the machine running the tests; they must be installed at these paths.
const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kSansBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// An entry name is a variant's value plus the extension: weight 700 of "S" gives "DejaVuSans-Bold"
// + ".ttf". This index has no catch-all pattern, so only the family "Sans" matches.
constexpr char kIndex[] = R"({
  "fontList": [
    {"id":"S","family":"Sans","ext":["ttf"],"variants":{"500":"DejaVuSans","700":"DejaVuSans-Bold"},
     "coverage":"U+20-7F"}
  ],
  "matchPatterns": [{"type":"String","match":"Sans","target":"S"}]})";

// A null filter becomes the text "(none)", so a failed lookup ends in a readable mismatch with the
// expected bytes and not in a null dereference.
std::string Read(Filters::Filter* filter) {
  if (filter == nullptr) return "(none)";
  Filters::FilterReader reader(*filter);
  std::string out;
  char buffer[4096];
  for (;;) {
    // A read may return fewer bytes than the buffer holds; only a count of 0 ends the loop.
    const size_t n = reader.Read(reinterpret_cast<Byte*>(buffer), sizeof(buffer));
    if (n == 0) break;
    out.append(buffer, n);
  }
  return out;
}

// Bold goes through `SetWeightClass` and italic through `SetWeight`. A flag left false sets
// nothing, so the request keeps its own default there.
FontSupport::FontRequest Request(const char* family, bool bold = false, bool italic = false) {
  FontSupport::FontRequest r;
  r.SetFamilyName(family);
  if (bold) r.SetWeightClass(FontSupport::FontRequest::kWeightBold);
  if (italic) r.SetWeight(FontSupport::FontRequest::kItalic);
  return r;
}

// Members are destroyed in reverse order, so the container goes before the archive bytes its view
// points to. Keep `archive` declared above `container`, and don't modify it once the container
// exists.
struct Fixture {
  Fixture() {
    testing_support::ChunkedArchiveWriter w;
    // An archive with this entry gives a library with a matcher; the font entries below must be
    // named exactly as the index spells them.
    w.Add("fonts_metadata.json", kIndex);
    w.Add("DejaVuSans.ttf", FileBytes(kSans));
    w.Add("DejaVuSans-Bold.ttf", FileBytes(kSansBold));
    archive = w.Build();
    container = std::make_unique<Container>(
        Container::View{reinterpret_cast<const Byte*>(archive.data()), static_cast<UInt32>(archive.size())});
  }
  std::shared_ptr<FT::FreeTypeLibrary> faces = std::make_shared<FT::FreeTypeLibrary>();
  std::string archive;
  std::unique_ptr<Container> container;
};

TEST(PackedFontLibraryTest, ServesFacesThroughItsIndex) {
  Fixture f;
  auto packed = std::make_shared<PackedFontLibrary>(*f.container, *f.faces);
  EXPECT_TRUE(packed->HasMatcher());
  EXPECT_EQ(packed->ResolveEntryName(Request("Sans")), "DejaVuSans.ttf");
  EXPECT_EQ(packed->ResolveEntryName(Request("Sans", true)), "DejaVuSans-Bold.ttf");

  // The size is in 64ths, as FreeType counts it: 12 * 64 = 768 stands for 12 points, which at 72
  // dots per inch is 12 pixels.
  const auto face = packed->GetFace(Request("Sans"), 12 * 64, 72);
  // ASSERT stops the test here on null, since the next line dereferences the face.
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetFamilyName(), "DejaVu Sans");
  const auto bold = packed->GetFace(Request("Sans", true), 12 * 64, 72);
  ASSERT_NE(bold, nullptr);
  EXPECT_NE(bold, face);
  // No pattern for the family and no fallback: nothing.
  FontSupport::FontRequest other = Request("Nonesuch");
  other.ClearAllowFallback();
  other.SetExcludeCatchAll(true);
  EXPECT_EQ(packed->GetFace(other, 12 * 64, 72), nullptr);

  // Lookup by name takes the archive entry name with its extension and needs no request.
  EXPECT_NE(packed->GetFaceByName("DejaVuSans.ttf", 12 * 64, 72), nullptr);
  EXPECT_EQ(packed->GetFaceByName("missing.ttf", 12 * 64, 72), nullptr);
}

// Both libraries read the same container, so a difference in their answers can come only from the
// path's prefix. A prefix with no name after it, an unknown entry and a bare entry name all give
// null.
TEST(PackedFontLibraryTest, EachLibraryAnswersOnlyItsOwnScheme) {
  Fixture f;
  auto packed = std::make_shared<PackedFontLibrary>(*f.container, *f.faces);
  auto box = std::make_shared<BoxFontLibrary>(*f.container, *f.faces);
  EXPECT_EQ(box->GetName().ToStdString(), "BoxFontLibrary");
  const std::string sans = FileBytes(kSans);
  struct Case {
    const char* path;
    bool packed_answers;
    bool box_answers;
  } cases[] = {
      {"packed:DejaVuSans.ttf", true, false}, {"box:DejaVuSans.ttf", false, true},
      {"packed:", false, false},              {"box:", false, false},
      {"packed:missing", false, false},       {"DejaVuSans.ttf", false, false},
      {"embed:DejaVuSans.ttf", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto p = packed->GetDataForPath(c.path);
    auto b = box->GetDataForPath(c.path);
    EXPECT_EQ(p != nullptr, c.packed_answers);
    EXPECT_EQ(b != nullptr, c.box_answers);
    if (p) {
      EXPECT_EQ(Read(p.get()), sans);
    }
  }
}

TEST(PackedFontLibraryTest, WithoutAnIndexTheFullNameIsTheEntry) {
  testing_support::ChunkedArchiveWriter w;
  // The entry name has no extension because, lacking an index, the library looks up the family
  // plus its style: "Sans" in bold becomes "Sans Bold". Plain "Sans" has no such entry and gets no
  // face.
  w.Add("Sans Bold", FileBytes(kSansBold));
  const std::string archive = w.Build();
  Container container({reinterpret_cast<const Byte*>(archive.data()), static_cast<UInt32>(archive.size())});
  auto faces = std::make_shared<FT::FreeTypeLibrary>();
  auto packed = std::make_shared<PackedFontLibrary>(container, *faces);
  EXPECT_FALSE(packed->HasMatcher());
  const std::string full = packed->ResolveEntryName(Request("Sans", true));
  EXPECT_EQ(full, "Sans Bold");
  EXPECT_NE(packed->GetFace(Request("Sans", true), 10 * 64, 72), nullptr);
  EXPECT_EQ(packed->GetFace(Request("Sans"), 10 * 64, 72), nullptr);
}

TEST(PackedFontLibraryTest, BadIndexesAndUnsharedLibrariesFail) {
  testing_support::ChunkedArchiveWriter w;
  // The JSON is cut off inside the list. A broken index makes the constructor throw; it isn't
  // treated like an absent one.
  w.Add("fonts_metadata.json", "{\"fontList\": [");
  const std::string archive = w.Build();
  Container container({reinterpret_cast<const Byte*>(archive.data()), static_cast<UInt32>(archive.size())});
  FT::FreeTypeLibrary faces;
  EXPECT_THROW(PackedFontLibrary(container, faces), Common::Exception);

  Fixture f;
  // Construction on the stack works, but `GetFace` needs a shared_ptr to the library itself, and
  // without an owner that throws std::bad_weak_ptr. This is why the other tests use make_shared.
  PackedFontLibrary on_stack(*f.container, *f.faces);
  EXPECT_THROW(on_stack.GetFace(Request("Sans"), 12 * 64, 72), std::bad_weak_ptr);

  EXPECT_THROW(PackedFontLibrary(StringRef("/nonexistent/fonts.pack"), faces), Common::Exception);
}

TEST(PackedFontLibraryTest, OpensAContainerFile) {
  Fixture f;
  testing_support::TempDir dir;
  const std::string path = dir.Path() + "/fonts.pack";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the library opens it.
  std::ofstream(path, std::ios::binary) << f.archive;
  auto packed = std::make_shared<PackedFontLibrary>(StringRef(path), *f.faces);
  EXPECT_NE(packed->GetFace(Request("Sans"), 12 * 64, 72), nullptr);
}

// A box library whose index names "Sans" and "Sans Bold" and also has a
// catch-all rule: it serves any name, but holds only those two by name.
constexpr char kBoxIndex[] = R"({
  "fontList": [
    {"id":"S","family":"Sans","ext":["ttf"],"variants":{"500":"DejaVuSans","700":"DejaVuSans-Bold"}}
  ],
  "matchPatterns": [{"type":"String","match":"Sans","target":"S"},
                    {"type":"String","match":"Sans Bold","target":"S"},
                    {"type":"All","match":"","target":"S"}]})";

// The box library is built last, from the finished container, and as the last member it is also
// destroyed first.
struct BoxFixture {
  BoxFixture() {
    testing_support::ChunkedArchiveWriter w;
    w.Add("fonts_metadata.json", kBoxIndex);
    w.Add("DejaVuSans.ttf", FileBytes(kSans));
    w.Add("DejaVuSans-Bold.ttf", FileBytes(kSansBold));
    archive = w.Build();
    container = std::make_unique<Container>(
        Container::View{reinterpret_cast<const Byte*>(archive.data()), static_cast<UInt32>(archive.size())});
    box = std::make_shared<BoxFontLibrary>(*container, *faces);
  }
  std::shared_ptr<FT::FreeTypeLibrary> faces = std::make_shared<FT::FreeTypeLibrary>();
  std::string archive;
  std::unique_ptr<Container> container;
  std::shared_ptr<BoxFontLibrary> box;
};

TEST(BoxFontFallbackTest, TheBoxLibraryServesTheFamiliesItHoldsByName) {
  BoxFixture f;
  const struct {
    const char* family;
    bool known;
    bool served;  // by the last-resort lookup of an empty chain
  } kCases[] = {
      {"Sans", true, true},
      {"sans", true, true},        // the entry's family, case ignored
      {"Sans Bold", true, false},  // left to the lookup of "Sans" in bold
      {"Nonesuch", false, false},  // only the catch-all would serve it
      {"", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.family);
    EXPECT_EQ(f.box->KnowsFamily(c.family), c.known);
    // A new context for each case keeps a face found for one family from answering for the next.
    FontContext context;
    context.SetBoxFontLibrary(f.box);
    EXPECT_EQ(context.GetFontFace(Request(c.family), 12 * 64, 72) != nullptr, c.served);
  }
  // The shortened name in bold is what serves "Sans Bold".
  FontContext context;
  context.SetBoxFontLibrary(f.box);
  const auto bold = context.GetFontFace(Request("Sans", true), 12 * 64, 72);
  ASSERT_NE(bold, nullptr);
  // The style name shows that the 700 variant was chosen and not the regular face.
  EXPECT_EQ(bold->GetStyleName(), "Bold");

  // Without an index an entry named after the family or one of its styles
  // makes the family known.
  testing_support::ChunkedArchiveWriter w;
  // Only a bold style is stored, yet that is enough for "Serif" to count as known.
  w.Add("Serif Bold", FileBytes(kSansBold));
  const std::string archive = w.Build();
  Container plain({reinterpret_cast<const Byte*>(archive.data()), static_cast<UInt32>(archive.size())});
  auto unindexed = std::make_shared<BoxFontLibrary>(plain, *f.faces);
  EXPECT_TRUE(unindexed->KnowsFamily("Serif"));
  EXPECT_FALSE(unindexed->KnowsFamily("Sans"));
}

// A family no provider has and the box library does not hold by name is
// still set in the box library's own face as the last resort, except a
// symbol family.
TEST(BoxFontFallbackTest, TextNoFamilyServesTakesTheBoxFontsLast) {
  BoxFixture f;
  const struct {
    const char* family;
    bool served;
  } kCases[] = {{"Nonesuch", true}, {"Wingdings", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.family);
    FontContext context;
    context.SetBoxFontLibrary(f.box);
    // `GetFontFace` gives null for "Nonesuch" with this same box library; this separate call is
    // the one that accepts the catch-all rule.
    EXPECT_EQ(context.BoxFontsForAnyFamily(Request(c.family, true, true), 12 * 64, 72) != nullptr, c.served);
    PageTextFonts fonts(context);
    SimpleTextStyle style;
    style.SetFontFace(StringRef(c.family));
    // A style that sets nothing but the face name must reach the same outcome through
    // `PageTextFonts`.
    EXPECT_EQ(fonts.FontFor(&style) != nullptr, c.served);
  }
}

// Stands in for a document's embedded fonts. The match on family, bold and italic is exact, and a
// miss returns an empty StringRef, for which the provider gives no face.
class FakeEmbeddedFonts : public iEmbeddedFontSource {
 public:
  StringRef EmbeddedFontData(const StringRef& family, bool bold, bool italic) const override {
    const auto it = fonts.find({family.ToStdString(), bold, italic});
    return it == fonts.end() ? StringRef() : StringRef(it->second);
  }
  std::map<std::tuple<std::string, bool, bool>, std::string> fonts;
};

TEST(EmbeddedFontProviderTest, FindsEmbeddedFontsByFamilyAndStyle) {
  FakeEmbeddedFonts doc;
  auto faces = std::make_shared<FT::FreeTypeLibrary>();
  auto provider = std::make_shared<EmbeddedFontProvider>(doc, *faces);
  EXPECT_EQ(provider->GetFace(Request("Grub", true, true), 12 * 64, 72), nullptr);

  // A family ending in "b", bold italic: the comma keeps the name whole.
  const std::string bytes = FileBytes(kSansBold);
  // The font is added after the provider was built and after the same request had failed. The
  // later success shows that the provider asks the document again and doesn't remember the miss.
  doc.fonts[std::make_tuple(std::string("Grub"), true, true)] = bytes;
  // Without the comma, "Grubbi" could be read as "Grub" in bold italic or as "Grubb" in italic.
  EXPECT_EQ(EmbeddedFontProvider::PathFor("Grub", true, true), "embed:Grub,bi");
  EXPECT_EQ(Read(provider->GetDataForPath("embed:Grub,bi").get()), bytes);
  EXPECT_EQ(provider->GetDataForPath("embed:Grub,b"), nullptr);
  EXPECT_EQ(provider->GetDataForPath("embed:Grubbi"), nullptr);
  EXPECT_EQ(provider->GetDataForPath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), nullptr);
  EXPECT_NE(provider->GetFace(Request("Grub", true, true), 12 * 64, 72), nullptr);
  // Only the bold italic font exists, and the provider doesn't substitute it for a plain italic
  // request.
  EXPECT_EQ(provider->GetFace(Request("Grub", false, true), 12 * 64, 72), nullptr);
}

TEST(FontProviderListTest, OrderIsCachedEmbeddedPackedBox) {
  Fixture f;
  FakeEmbeddedFonts doc;
  FontLibrarySource packed;
  // The source takes a raw pointer; the fixture keeps ownership, so it must outlive the list.
  packed.container = f.container.get();
  FontLibrarySource box;
  box.container = f.container.get();
  auto list = BuildFontProviderList(f.faces, doc, packed, box);
  std::string names;
  for (const auto& p : list) names += p->GetName().ToStdString() + " ";
  EXPECT_EQ(names, "CachedFontProvider EmbeddedFontProvider PackedFontLibrary BoxFontLibrary ");
  // Default sources contribute no library, which leaves two of the four providers.
  EXPECT_EQ(BuildFontProviderList(f.faces, doc, FontLibrarySource(), FontLibrarySource()).size(), 2u);
}

// Suffixes come in the fixed order _B, _I, _SYM, _MATH. Either text class 2 or the symbol flag
// gives _SYM, class 5 gives _MATH, and class 9 adds nothing. Bold, class 7 and the flag together
// give "Arial_B_SYM_MATH".
TEST(StyleFontKeyTest, NamesStyleAndClass) {
  struct Case {
    bool bold, italic;
    Int32 text_class;
    bool symbol;
    const char* key;
  } cases[] = {
      {false, false, 0, false, "Arial"},         {true, false, 0, false, "Arial_B"},
      {true, true, 0, false, "Arial_B_I"},       {false, false, 2, false, "Arial_SYM"},
      {false, false, 0, true, "Arial_SYM"},      {false, true, 5, false, "Arial_I_MATH"},
      {false, false, 9, false, "Arial"},         {true, false, 7, true, "Arial_B_SYM_MATH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SimpleTextStyle s;
    s.SetFontFace("Arial");
    s.SetBold(c.bold);
    s.SetItalic(c.italic);
    s.SetTextClass(c.text_class);
    EXPECT_EQ(StyleFontKey(s, c.symbol), c.key);
  }
}

TEST(ListMarkerStyleTest, AnUnderlinedPlainMarkerDropsTheUnderlineOfKindsZeroAndTwo) {
  SimpleFlowDocument doc;
  iStyleManager& styles = *doc.GetStyleManager();
  // Each style is made bold so that a copy can be checked for keeping its other properties.
  auto make = [&](Int32 underline, bool strike) {
    const StyleHandle h = styles.CreateTextStyle();
    iTextStyle* s = styles.GetTextStyle(h.index);
    s->SetUnderlineStyle(underline);
    s->SetStrikethrough(strike);
    s->SetBold(true);
    return h;
  };
  // Not underlined: every kind uses its own style.
  {
    // Kind 1 is underlined even here, but it uses its own style in both halves of the test, so no
    // copy is needed.
    const StyleHandle h[3] = {make(0, false), make(2, false), make(0, true)};
    const iTextStyle* kinds[3] = {styles.GetTextStyle(h[0].index), styles.GetTextStyle(h[1].index),
                                  styles.GetTextStyle(h[2].index)};
    StyleHandle copies[3];
    for (Int32 k = 0; k < 3; ++k) EXPECT_EQ(ListMarkerTextStyle(k, kinds, styles, copies), kinds[k]) << k;
    // Handles that stay empty prove that no style was created needlessly.
    for (const StyleHandle& c : copies) EXPECT_TRUE(c.IsEmpty());
  }
  // Underlined: kinds 0 and 2 get a copy without underline, made once;
  // kind 1 keeps its underline.
  const StyleHandle h[3] = {make(2, false), make(2, false), make(2, true)};
  const iTextStyle* kinds[3] = {styles.GetTextStyle(h[0].index), styles.GetTextStyle(h[1].index),
                                styles.GetTextStyle(h[2].index)};
  StyleHandle copies[3];
  EXPECT_EQ(ListMarkerTextStyle(1, kinds, styles, copies), kinds[1]);
  const iTextStyle* plain = ListMarkerTextStyle(0, kinds, styles, copies);
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain, kinds[0]);
  EXPECT_EQ(plain->GetUnderlineStyle(), 0);
  EXPECT_TRUE(plain->GetBold());
  // `copies` is the caller's cache, indexed by kind. The second call must leave the handle as it
  // is; a changed one would mean that another style was created.
  const StyleHandle first_copy = copies[0];
  EXPECT_EQ(ListMarkerTextStyle(0, kinds, styles, copies)->GetUnderlineStyle(), 0);
  EXPECT_EQ(copies[0], first_copy);
  const iTextStyle* deleted = ListMarkerTextStyle(2, kinds, styles, copies);
  EXPECT_EQ(deleted->GetUnderlineStyle(), 0);
  EXPECT_TRUE(deleted->GetStrikethrough());
  // A kind without a style has none.
  const iTextStyle* none[3] = {kinds[0], nullptr, nullptr};
  // A fresh array is needed: `copies[2]` was already used for kind 2 above, and its style could
  // otherwise hide the missing one.
  StyleHandle more[3];
  EXPECT_EQ(ListMarkerTextStyle(2, none, styles, more), nullptr);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
