/*
 * Checks which characters a document needs from which font, and how the result is reported. Doc
 * builds a small element tree over real styles and a stub list manager, and its Collect walks the
 * tree into a FontUsageTable, whose keys join the family with suffixes such as _B or _MATH. Runs
 * without a font of their own are expected under Arial. The report tests fill a FontReport by hand
 * or through FontCollectingVisitor and then read its entries or its serialized text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Utf8.h"
#include "Layout/FlowDocument/FontReport.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/Tab.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/FakePaginationContext.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

std::vector<UInt32> Codes(const FontSupport::CodepointRangeSet& set) {
  // Ranges are expanded to single codes so that a set can be compared with a plain list. The
  // 64-bit counter cannot wrap when a range reaches the top of the 32-bit values.
  std::vector<UInt32> out;
  for (const auto& r : set)
    for (UInt64 c = r.start; c < r.End(); ++c) out.push_back(static_cast<UInt32>(c));
  return out;
}

// A fixed label: the text is "iv." with no suffix text, and label and suffix share one style.
class LabelItem : public iListItemInfo {
 public:
  // Not owned. It stays null until a test sets it, which has to happen before the document is
  // collected.
  const iTextStyle* style = nullptr;
  Int32 ListId() const override { return 1; }
  Int32 IndentLevel() const override { return 0; }
  void SetIndentLevel(Int32) override {}
  bool IsOrdered() const override { return true; }
  bool HasNoLabel() const override { return false; }
  StringRef LabelText() override { return "iv."; }
  StringRef EarlierLabelText() const override { return StringRef(); }
  UInt8 LabelRevision() const override { return 0; }
  StringRef SuffixText() const override { return StringRef(); }
  const iContentElement* Picture() const override { return nullptr; }
  const iTextStyle* LabelStyle(Int32) override { return style; }
  const iTextStyle* SuffixStyle(Int32) override { return style; }
  void DestroyNumbering() override {}
  void CopySettingsFrom(const iListItemInfo&) override {}
  void Serialize(iTreeSerializer&, UInt32) const override {}
};

// Each request for a list item gets the same object, so a test can set up the label through item
// before a paragraph becomes a list item.
class OneItemLists : public iListManager {
 public:
  LabelItem item;
  iListItemInfo* MakeListItem(iContentElement*, Int32, const StyleHandle&) override { return &item; }
  iListItemInfo* NewListItem(iContentElement*) override { return &item; }
  Int32 HighestListId() const override { return 1; }
  // The item is a member of the manager and not allocated for the caller, so there is nothing to
  // free.
  void DestroyListItem(iListItemInfo*) override {}
  void Unregister(iListItemInfo&) override {}
  void Register(iListItemInfo&) override {}
};

// The tree's document keeps pointers to both managers. They are declared before it and so outlive
// it.
struct Doc {
  FrugalStyleManager styles;
  OneItemLists lists;
  testing_elements::Tree t;
  Doc() {
    t.doc.SetStyleManager(&styles);
    t.doc.SetListManager(&lists);
  }
  SimpleParagraph* Paragraph() { return AddParagraph(t.root, kInsertAtPosition, PositionRef(-1)); }
  // Looks the style up by the run's link and returns the manager's own object, so a change made
  // through the reference is seen by the next Collect. The link must lead to an existing style, as
  // the result is dereferenced unchecked.
  iTextStyle& Style(iTextRun* r) { return *styles.GetTextStyle(r->TextStyleLink().index); }
  // Starts from an empty table on each call. Without a context no face is known, so the text is
  // recorded whether or not some font could draw it.
  FontUsageTable Collect(iPaginationContext* context = nullptr) {
    FontUsageTable usage;
    iContentElement* root = &t.root;
    CollectDocumentCharacters(usage, context, &root, 1);
    return usage;
  }
};

// A layout whose faces cover the given characters (none: no face at all).
struct CoveringContext : test::FakePaginationContext {
  FontSupport::CodepointRangeSet covered;
  bool has_face = false;
  // Null and an empty set differ: null says the style has no face, an empty set that it has one
  // covering nothing.
  const FontSupport::CodepointRangeSet* FontCoverage(const iTextStyle&) override {
    return has_face ? &covered : nullptr;
  }
};

TEST(FontReportTest, MathematicalRunsAreMappedUnderTheMathKey) {
  Doc d;
  iTextRun* run = d.Paragraph()->AppendText("Ab1");
  d.Style(run).SetTextClass(4);
  FontUsageTable usage = d.Collect();
  EXPECT_EQ(usage.Keys(), (std::vector<std::string>{"Arial_MATH"}));
  // Text class 4 maps to the sans-serif mathematical letters, and the mapped codes are recorded
  // instead of the typed ones. A is the first capital, 0x1D5A0; b is 0x1D5BA + 1; the digit 1 is
  // 0x1D7E2 + 1.
  EXPECT_EQ(Codes(usage.Find("Arial_MATH")->codes), (std::vector<UInt32>{0x1D5A0, 0x1D5BB, 0x1D7E3}));
}

TEST(FontReportTest, MathAlphabets) {
  struct Case {
    Int32 text_class;
    bool bold;
    bool italic;
    const char* text;
    std::vector<UInt32> expect;
  };
  // Most results are an alphabet's first code plus the letter's offset: monospace z is 0x1D68A +
  // 25 = 0x1D6A3. Unicode leaves holes in these alphabets where a letter was encoded earlier, so
  // italic h is 0x210E, double-struck R and C are 0x211D and 0x2102, and script B and e and
  // Fraktur Z also lie outside the block. Sans-serif Greek exists only in bold, so the italic
  // omega of class 4 takes the serif italic code 0x1D6FA.
  const Case cases[] = {
      {3, false, false, "a7", {'a', '7'}},
      {3, true, false, "a0", {0x1D41A, 0x1D7CE}},
      {3, false, true, "hA", {0x210E, 0x1D434}},
      {5, false, false, "z0", {0x1D6A3, 0x1D7F6}},
      {6, false, false, "RC7", {0x211D, 0x2102, 0x1D7DF}},
      {8, false, false, "Be", {0x212C, 0x212F}},
      {7, false, false, "Zb", {0x2128, 0x1D51F}},
      {7, true, false, "A", {0x1D56C}},
      {8, true, false, "A", {0x1D4D0}},
      // Greek letters and the minus sign map as line building draws them.
      {3, true, false, "\xCE\xB1-1", {0x1D6C2, 0x2212, 0x1D7CF}},
      {4, false, true, "\xCE\xA9", {0x1D6FA}},
      {2, false, false, "a-", {'a', '-'}},
      {0, false, false, "\xCE\xB1", {0x03B1}},
  };
  FrugalStyleManager styles;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    iTextStyle& style = *styles.GetTextStyle(styles.CreateTextStyle().index);
    style.SetTextClass(c.text_class);
    style.SetBold(c.bold);
    style.SetItalic(c.italic);
    const std::string mapped = MapToMathAlphabet(c.text, style);
    FontSupport::CodepointRangeSet set;
    std::vector<UInt32> got;
    const char* p = mapped.data();
    size_t left = mapped.size();
    while (left > 0) {
      UInt32 cp = 0;
      const size_t n = Common::DecodeUtf8(p, left, cp);
      // A return of 0 would leave p and left unchanged and the loop would not end, so the test
      // stops here.
      ASSERT_NE(n, 0u);
      got.push_back(cp);
      p += n;
      left -= n;
    }
    // The codes are compared as a sequence and not as a set, so their order and repetition count
    // too.
    EXPECT_EQ(got, c.expect);
  }
}

TEST(FontReportTest, TabFillsAreRecordedOnceWhenATabIsThere) {
  struct Case {
    const char* text;
    bool fill_recorded;
  };
  // The tilde does not occur in the texts, so finding it proves that it came from the tab stop. A
  // stop whose paragraph has no tab character draws no fill, and its font need not supply one.
  const Case cases[] = {{"ab", false}, {"a\tb", true}, {"a\tb\tc", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Doc d;
    SimpleParagraph* p = d.Paragraph();
    Tab tab;
    tab.SetFillString("~");
    tab.SetPosition(800);
    d.styles.GetParagraphStyle(p->ParagraphStyleLink().index)->AddTabStop(tab);
    p->AppendText(c.text);
    FontUsageTable usage = d.Collect();
    const std::vector<UInt32> codes = Codes(usage.Find("Arial")->codes);
    const bool has_fill = std::find(codes.begin(), codes.end(), UInt32{'~'}) != codes.end();
    EXPECT_EQ(has_fill, c.fill_recorded);
  }
}

TEST(FontReportTest, ListLabelsAndRunsAddTheirTextUnderTheirStyles) {
  Doc d;
  SimpleParagraph* plain = d.Paragraph();
  plain->AppendText("x");
  SimpleParagraph* item = d.Paragraph();
  const StyleHandle label = d.styles.CreateTextStyle();
  d.styles.GetTextStyle(label.index)->SetFontFace("DejaVu Sans");
  d.styles.GetTextStyle(label.index)->SetBold(true);
  // The label is drawn in the style the list item hands out, not in that of the paragraph or its
  // runs. This is why its text has to turn up under a key of its own.
  d.lists.item.style = d.styles.GetTextStyle(label.index);
  item->MakeListItem(1, StyleHandle());
  iTextRun* italic = item->AppendText("y");
  d.Style(italic).SetItalic(true);
  FontUsageTable usage = d.Collect();
  // The x is filed under Arial, the italic y under Arial_I and the label under the bold key of its
  // own family.
  EXPECT_EQ(usage.Keys(), (std::vector<std::string>{"Arial", "Arial_I", "DejaVu Sans_B"}));
  EXPECT_EQ(Codes(usage.Find("Arial")->codes), (std::vector<UInt32>{'x'}));
  EXPECT_EQ(Codes(usage.Find("DejaVu Sans_B")->codes), (std::vector<UInt32>{'.', 'i', 'v'}));
}

// Text the style's face covers is not recorded: the characters kept under
// a key are those its face has to be found for.
TEST(FontReportTest, TextTheStylesFaceCoversIsNotRecorded) {
  struct Case {
    const char* name;
    const char* covered;  // null: no face
    const char* text;
    std::vector<UInt32> recorded;  // under "Arial"; empty: no entry
  } cases[] = {
      {"no face", nullptr, "abc XY", {' ', 'X', 'Y', 'a', 'b', 'c'}},
      {"partly covered", "abcdefghijklmnopqrstuvwxyz", "abc XY", {'X', 'Y'}},
      {"covered after uncovered", "abcdefghijklmnopqrstuvwxyz", "XY abc", {' ', 'X', 'Y'}},
      {"wholly covered", "abcdefghijklmnopqrstuvwxyz", "abc def", {}},
  };
  // The covered alphabet has no space, so the cases also show how a space is treated. In "abc XY"
  // it follows covered letters and is not recorded; in "XY abc" it follows uncovered ones and is
  // recorded with them. In "abc def" it does not cause an entry by itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    d.Paragraph()->AppendText(c.text);
    CoveringContext context;
    context.has_face = c.covered != nullptr;
    if (c.covered != nullptr) context.covered.AddText(c.covered);
    FontUsageTable usage = d.Collect(&context);
    const FontUsageEntry* entry = usage.Find("Arial");
    if (c.recorded.empty()) {
      // An entry without codes is as good as none, so both outcomes are accepted.
      EXPECT_TRUE(entry == nullptr || Codes(entry->codes).empty());
    } else {
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(Codes(entry->codes), c.recorded);
    }
  }
}

TEST(FontReportTest, ClassKeysAreTheStyleKeysTheFontsAreLookedUpBy) {
  struct Case {
    Int32 text_class;
    Int32 character_class;
    const char* key;
  } cases[] = {
      {0, 0, "Arial_B"}, {0, 2, "Arial_B_SYM"}, {2, 0, "Arial_B_SYM"}, {4, 0, "Arial_B_MATH"}, {4, 2, "Arial_B_SYM_MATH"},
  };
  // Either class being 2 adds _SYM, and text class 4 adds _MATH after it. The suffixes keep a
  // fixed order, so {4, 2} gives Arial_B_SYM_MATH.
  for (const Case& c : cases) {
    SimpleTextStyle s;
    s.SetFontFace("Arial");
    s.SetBold(true);
    s.SetTextClass(c.text_class);
    EXPECT_EQ(FontKeyForClass(s, c.character_class), c.key) << c.text_class << "/" << c.character_class;
    // Characters are collected under one function's key and fonts are looked up by the other's. If
    // the two differed, the collected characters would not be found. For {2, 0} the flag is false
    // and the text class alone has to yield _SYM.
    EXPECT_EQ(FontKeyForClass(s, c.character_class), StyleFontKey(s, c.character_class == 2));
  }
}

TEST(FontReportTest, RefreshWalksOnlyAfterAChange) {
  Doc d;
  d.Paragraph()->AppendText("a");
  FontUsageTable usage;
  iContentElement* root = &d.t.root;
  // The result says whether the tree was walked. The first call has to walk, the second finds the
  // document unchanged and leaves the table as it is, and Walks confirms this independently of the
  // return value.
  EXPECT_TRUE(RefreshDocumentCharacters(usage, nullptr, d.t.doc, &root, 1));
  EXPECT_FALSE(RefreshDocumentCharacters(usage, nullptr, d.t.doc, &root, 1));
  EXPECT_EQ(usage.Walks(), 1u);
  d.Paragraph()->AppendText("b");
  EXPECT_TRUE(RefreshDocumentCharacters(usage, nullptr, d.t.doc, &root, 1));
  EXPECT_EQ(usage.Walks(), 2u);
  EXPECT_EQ(Codes(usage.Find("Arial")->codes), (std::vector<UInt32>{'a', 'b'}));
}

TEST(FontReportTest, ReportSerialization) {
  FontReport report;
  DocumentFontEntry& arial = report.DocumentFont("Arial", "Bold");
  arial.chars_in_document = 3;
  arial.codes.AppendCodes(std::vector<UInt32>{'a', 'b'});
  test::RecordingKeyValueSink out;
  report.Serialize(out);
  // The character count and the code list are separate values: 3 characters may consist of only 2
  // distinct codes. With no substitute entry the closing flag is false.
  EXPECT_EQ(out.Text(),
            "StartObject documentFonts\nStartObject Arial Bold\nText font=\"Arial Bold\"\nUInt32 numCharsInDoc=3\n"
            "UInt32 numCharsMissed=0\nStartArray codepointsInDoc\nUInt32 97\nUInt32 98\nEndArray\nEndObject\n"
            "EndObject\nStartObject substituteFonts\nEndObject\nBool requiresFontSubstitution=false\n");

  struct Case {
    bool incomplete;
    bool empty;
    const char* flags;
  };
  // The three flags are derived from two fields. A font is non-embedded only when neither field is
  // set, and either one makes it incomplete. It is reported as empty only when embedded_empty
  // stands alone, so with both set the empty flag is false.
  const Case cases[] = {
      {false, false, "Bool nonEmbedded=true\nBool incompleteEmbeddedFont=false\nBool emptyEmbeddedFont=false\n"},
      {true, false, "Bool nonEmbedded=false\nBool incompleteEmbeddedFont=true\nBool emptyEmbeddedFont=false\n"},
      {false, true, "Bool nonEmbedded=false\nBool incompleteEmbeddedFont=true\nBool emptyEmbeddedFont=true\n"},
      {true, true, "Bool nonEmbedded=false\nBool incompleteEmbeddedFont=true\nBool emptyEmbeddedFont=false\n"},
  };
  for (const Case& c : cases) {
    FontReport r;
    SubstituteFontEntry e;
    e.font_name = "Missing";
    e.embedded_incomplete = c.incomplete;
    e.embedded_empty = c.empty;
    r.SubstituteFonts().push_back(e);
    test::RecordingKeyValueSink sink;
    r.Serialize(sink);
    EXPECT_NE(sink.Text().find(c.flags), std::string::npos) << sink.Text();
    // One substitute entry is enough to raise this flag, whatever its embedding fields say.
    EXPECT_NE(sink.Text().find("Bool requiresFontSubstitution=true"), std::string::npos);
  }
}

TEST(FontReportTest, FontCollectingVisitorCountsCodePointsPerFamilyAndStyle) {
  Doc d;
  SimpleParagraph* p = d.Paragraph();
  p->AppendText("hi hi");
  iTextRun* b = p->AppendText("h!");
  d.Style(b).SetBold(true);
  d.Style(b).SetItalic(true);
  p->AppendText("   ");
  iTextRun* empty = p->AppendText("");
  d.Style(empty).SetFontFace("DejaVu Sans");
  FontCollectingVisitor visitor;
  iContentElement* root = &d.t.root;
  WalkElements(&root, 1, visitor);
  using Key = FontCollectingVisitor::Key;
  const auto& entries = visitor.Entries();
  // The run of three spaces adds no entry, while the empty run does: its family is noted although
  // it has no characters to count.
  ASSERT_EQ(entries.size(), 3u);
  // Spaces are not counted, so "hi hi" gives two of each letter. The h of the bold italic run is
  // counted under its own key.
  EXPECT_EQ(*entries.at(Key{"Arial", ""}), (FontCollectingVisitor::Counts{{'h', 2}, {'i', 2}}));
  EXPECT_EQ(*entries.at(Key{"Arial", "BoldItalic"}), (FontCollectingVisitor::Counts{{'!', 1}, {'h', 1}}));
  EXPECT_TRUE(entries.at(Key{"DejaVu Sans", ""})->empty());
  FontReport report;
  visitor.FillReport(report);
  // The longer name first; one name's styles in ascending order.
  ASSERT_EQ(report.DocumentFonts().size(), 3u);
  std::vector<std::string> names;
  for (const auto& font : report.DocumentFonts()) {
    std::string name;
    FontDisplayName(name, font.font_name, font.style_name);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"DejaVu Sans", "Arial", "Arial BoldItalic"}));
  // The number is the sum of the counts, 2 + 2, while the code set holds each letter once.
  EXPECT_EQ(report.DocumentFonts()[1].chars_in_document, 4u);
  EXPECT_EQ(Codes(report.DocumentFonts()[1].codes), (std::vector<UInt32>{'h', 'i'}));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
