/*
 * Checks how embedded fonts are registered and looked up by a folded name and style, and how a
 * document reports characters its fonts cannot show. The first test drives the table directly with
 * dummy bytes, since keys, missing data and name groups do not depend on real font data. The
 * second goes through a whole document: text runs get font faces, fonts are registered under those
 * names, and the report is built by comparing the two. The report reflects the registrations made
 * before it is built, so a later one needs a new report.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Common/JsonSerializer.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/EmbeddedFontTable.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"

namespace zel {
namespace Layout {
namespace {

const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A file that cannot be opened gives an empty string, not an error. Registration then returns null
// as it does for a font without data, so on a machine without this font the second test stops at
// its ASSERT_NE.
std::shared_ptr<const std::string> FileData(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty text still gives a non-null pointer, which lets the tests tell an empty font apart from
// no font at all.
std::shared_ptr<const std::string> Bytes(const char* text) { return std::make_shared<const std::string>(text); }

// The key is the lower-cased name plus style bits, 1 for bold and 2 for italic. The requested
// style matters as much as the name: "Sans Bold" asked for as bold becomes "sans" with 1, but
// asked for as italic it stays "sans bold" with 2. The last row shows that folding covers letters
// outside ASCII.
TEST(EmbeddedFontTableTest, NamesAndStylesMakeTheKey) {
  EmbeddedFontTable t;
  static const struct {
    const char* name;
    bool bold, italic;
    const char* key;
    UInt32 style;
  } kCases[] = {
      {"Sans", false, false, "sans", 0},
      {"Sans Bold", true, false, "sans", 1},        // " bold" dropped, bold kept
      {"Sans Bold", false, true, "sans bold", 2},    // not asked bold: the name stays
      {"NotoBold", true, true, "notobold", 2},       // a bold face: no bold bit
      {"Noto ExtraBold", true, false, "noto extrabold", 1},
      {"ÉCOLE", false, false, "école", 0},
  };
  for (const auto& c : kCases) {
    EXPECT_NE(t.RegisterEmbeddedFont(StringRef(c.name), c.bold, c.italic, Bytes("data")), nullptr) << c.name;
    EXPECT_EQ(t.Entries().count(EmbeddedFontTable::Key{c.key, c.style}), 1u) << c.name;
  }
  // Lookups fold case the same way.
  EXPECT_EQ(t.EmbeddedFontData(StringRef("SANS"), true, false).ToStdString(), "data");
  // Bold and italic together make style 3, which no row registered for this name. The lookup gives
  // empty data and does not fall back to the bold or regular font.
  EXPECT_TRUE(t.EmbeddedFontData(StringRef("Sans"), true, true).empty());

  // Two names of one key make a group; a font without data is recorded as missing.
  EXPECT_EQ(t.RegisterEmbeddedFont(StringRef("sans"), false, false, nullptr), nullptr);
  EXPECT_EQ(t.RegisterEmbeddedFont(StringRef("Mono"), false, false, Bytes("")), nullptr);
  // Null data and empty data both count as missing, and the keys are kept in the order they were
  // registered, so "mono" is second.
  ASSERT_EQ(t.MissingKeys().size(), 2u);
  EXPECT_EQ(t.MissingKeys()[1], (EmbeddedFontTable::Key{"mono", 0}));
  const auto groups = t.NameGroups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0], (std::vector<std::string>{"Sans", "sans"}));
  // The flag describes the latest registration, which had no data, while the bytes from the
  // earlier one can still be read. The flag alone therefore does not mean that the lookup is
  // empty.
  EXPECT_EQ(t.Find(StringRef("Sans"), false, false)->flags, EmbeddedFontTable::kNoData);
  EXPECT_EQ(t.EmbeddedFontData(StringRef("Sans"), false, false).ToStdString(), "data");  // the data stays

  // A name that is not UTF-8 registers nothing.
  const size_t before = t.Entries().size();
  // The name ends in the first byte of a two-byte UTF-8 sequence. The size check makes sure the
  // failure comes before an entry is added.
  EXPECT_ANY_THROW(t.RegisterEmbeddedFont(StringRef("Bad\xC3"), false, false, Bytes("x")));
  EXPECT_EQ(t.Entries().size(), before);
}

TEST(EmbeddedFontTableTest, TheReportTellsWhatTheEmbeddedFontsMiss) {
  SimpleFlowDocument doc;
  auto* styles = static_cast<FrugalStyleManager*>(doc.GetStyleManager());
  SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  ASSERT_NE(p, nullptr);
  // The literal is split because a hex escape takes every hex digit that follows; written
  // together, the final "a" would become part of \xAD.
  iTextRun* sans = p->AppendText("ab\xE4\xB8\xAD" "a");  // U+4E2D is not in DejaVu Sans
  styles->GetTextStyle(sans->TextStyleLink().index)->SetFontFace("DejaVu Sans");
  iTextRun* empty = p->AppendText("xy");
  styles->GetTextStyle(empty->TextStyleLink().index)->SetFontFace("Hollow");
  // This run is given no font face and is reported under Arial, the third font below.
  iTextRun* plain = p->AppendText("q");
  (void)plain;
  ASSERT_NE(doc.RegisterEmbeddedFont(StringRef("DejaVu Sans"), false, false, FileData(kSans)), nullptr);
  EXPECT_EQ(doc.RegisterEmbeddedFont(StringRef("Hollow"), false, false, nullptr), nullptr);

  FT::FreeTypeLibrary faces;
  const std::shared_ptr<FontReport> report = doc.BuildFontReport(&faces);
  ASSERT_NE(report, nullptr);
  const auto& fonts = report->DocumentFonts();
  ASSERT_EQ(fonts.size(), 3u);  // DejaVu Sans, Hollow, Arial: the longer name first
  EXPECT_EQ(fonts[0].font_name, "DejaVu Sans");
  // Occurrences are counted, not distinct characters: "a" counts twice, giving four with "b" and
  // U+4E2D. One of the four is missed, hence the fraction 0.25 below.
  EXPECT_EQ(fonts[0].chars_in_document, 4u);
  EXPECT_EQ(fonts[0].chars_missed, 1u);

  const auto& subs = report->SubstituteFonts();
  // Must stop the test on failure, because the loop below uses the reported size to index the
  // three expected rows.
  ASSERT_EQ(subs.size(), 3u);
  static const struct {
    const char* name;
    UInt32 missed;
    double fraction;
    // The flags separate the causes: a font with data that lacks some characters is incomplete,
    // one registered without data is empty, and one never registered has neither flag although all
    // its characters are missed.
    bool incomplete, empty;
  } kExpected[] = {
      {"DejaVu Sans", 1, 0.25, true, false},
      {"Hollow", 2, 1.0, false, true},
      {"Arial", 1, 1.0, false, false},  // not embedded at all
  };
  for (size_t i = 0; i < subs.size(); ++i) {
    EXPECT_EQ(subs[i].font_name, kExpected[i].name);
    EXPECT_EQ(subs[i].total_miss_count, kExpected[i].missed) << subs[i].font_name;
    EXPECT_DOUBLE_EQ(subs[i].fraction_missing, kExpected[i].fraction) << subs[i].font_name;
    EXPECT_EQ(subs[i].embedded_incomplete, kExpected[i].incomplete) << subs[i].font_name;
    EXPECT_EQ(subs[i].embedded_empty, kExpected[i].empty) << subs[i].font_name;
  }
  EXPECT_TRUE(subs[0].missed.Contains(0x4E2D));
  EXPECT_FALSE(subs[0].missed.Contains('a'));
  // One name per key so far: no name groups.
  EXPECT_TRUE(report->NameGroups().empty());

  // A second name of the DejaVu key makes a group the report keeps (and
  // does not write).
  ASSERT_NE(doc.RegisterEmbeddedFont(StringRef("DEJAVU SANS"), false, false, FileData(kSans)), nullptr);
  const std::shared_ptr<FontReport> again = doc.BuildFontReport(&faces);
  ASSERT_EQ(again->NameGroups().size(), 1u);
  // Names appear in registration order; sorted by byte value, "DEJAVU SANS" would come first.
  EXPECT_EQ(again->NameGroups()[0], (std::vector<std::string>{"DejaVu Sans", "DEJAVU SANS"}));
  Common::JsonSerializer json(true, false, true);
  again->Serialize(json);
  const std::string written(json.GetResult().Data(), json.GetResult().size());
  EXPECT_NE(written.find("DejaVu Sans"), std::string::npos) << written;
  // The second spelling occurs only in the name group, so its absence from the JSON shows that
  // groups are not written.
  EXPECT_EQ(written.find("DEJAVU"), std::string::npos) << written;
}

}  // namespace
}  // namespace Layout
}  // namespace zel
