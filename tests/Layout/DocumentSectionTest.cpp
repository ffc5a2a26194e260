/*
 * Checks how a document section stores, serializes, copies and visits its settings, along with the
 * line numbering, note and description records that hang off it. The tests build sections under
 * one shared root, change them through typed setters or through the keyed SetProperty and
 * GetPropertySet calls, and then read the result back through getters or as recorded text. Cross
 * references between sections travel as numeric resource ids, so the document that issued an id
 * has to be the one that resolves it. Descriptions of sections live outside the section, in an
 * object attached to the document, which is why the later tests need a fixture with a fixed
 * destruction order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::Tree;

// Gives a test its own document and root. Sections made by Section() share that document, so an id
// from IdOf can be passed to SetSlot on another section of the same fixture but means nothing in a
// second fixture.
struct Sections : Tree {
  DocumentSection* Section() {
    return root.AddChild<DocumentSection>(kInsertAtPosition, PositionRef(-1), static_cast<void*>(&doc));
  }
  UInt32 IdOf(DocumentSection* s) { return doc.GetSharedResource(s)->number; }
  // Fills a header or footer slot the way stored data does, with the id as a plain number. The
  // result says only that the call was accepted; a refused section also gives true, so callers
  // must read the slot back.
  bool SetSlot(DocumentSection* s, PropertyKey key, double id) {
    const OwnedPropertyValue v(id);
    return s->SetProperty(key, v, 0);
  }
};

TEST(DocumentSectionTest, ANewSectionWritesOnlyItsNodePartUnlessDefaultsAreAsked) {
  Sections t;
  DocumentSection* s = t.Section();
  // Clears the flags so that the plain pass has none to write and the full pass ends in a
  // predictable Flags=0.
  s->SetFlagsWord(0);
  test::RecordingTreeSerializer plain;
  s->Serialize(plain, 0);
  EXPECT_EQ(plain.Text(), "");
  test::RecordingTreeSerializer all;
  s->Serialize(all, SerializeFlags::kDefaults);
  // The whole text is compared, so the order of the entries is part of the expectation. A new
  // setting, a changed default or a moved entry must be reflected here.
  EXPECT_EQ(all.Text(),
            "Text Name=\"\"\n"
            "Null Columns\n"
            "Int32 PageBreakType=1\n"
            "Int32 BorderArea=0\n"
            "Int32 BorderRule=3\n"
            "Int32 VerticalJustification=1\n"
            "Bool DisplayRtl=false\n"
            "Null HeaderFirstPage\n"
            "Null HeaderEvenPage\n"
            "Null HeaderOddPage\n"
            "Null FooterFirstPage\n"
            "Null FooterEvenPage\n"
            "Null FooterOddPage\n"
            "Null LineNumbering\n"
            "Null FootnoteProperties\n"
            "Null EndnoteProperties\n"
            "Null SectionDescription\n"
            "Null Borders\n"
            "StartArray Children\n"
            "EndArray\n"
            "Int32 Flags=0\n"
            "Null TrackedInsertion\n"
            "Null TrackedDeletion\n"
            "Null TrackedStyleChange\n");
}

// A value of the wrong type is converted, not rejected. Text given to PageBreakType turns its
// default of 1 into 0, so the setting is overwritten and not skipped, while a number given to Name
// reads as an empty name.
TEST(DocumentSectionTest, KeyedSettingsNeverFail) {
  Sections t;
  DocumentSection* s = t.Section();
  const OwnedPropertyValue text(StringRef("x"));
  const OwnedPropertyValue two(2.0);
  EXPECT_TRUE(s->SetProperty(Key::PageBreakType, text, 0));
  EXPECT_EQ(s->GetPageBreakType(), 0);
  EXPECT_TRUE(s->SetProperty(Key::Name, two, 0));
  EXPECT_EQ(s->GetName().size(), 0u);
  EXPECT_TRUE(s->SetProperty(Key::Name, text, 0));
  EXPECT_EQ(s->GetName().ToStdString(), "x");
  EXPECT_TRUE(s->SetProperty(Key::BorderRule, two, 0));
  EXPECT_EQ(s->GetBorderRule(), 2);
}

TEST(DocumentSectionTest, ColumnListThroughNestedSets) {
  Sections t;
  DocumentSection* s = t.Section();
  // The second argument is the column's index, not a request for a new one. Asking for index 0
  // twice gives one column, and asking for index 1, just past the end, adds the second.
  s->GetPropertySet(Key::Columns, 0);
  s->GetPropertySet(Key::Columns, 0);
  EXPECT_EQ(s->GetColumns().count, 1u);
  iSettableProperties* second = s->GetPropertySet(Key::Columns, 1);
  const OwnedPropertyValue w(200.0);
  EXPECT_TRUE(second->SetProperty(Key::Width, w, 0));
  EXPECT_EQ(s->GetColumns().count, 2u);
  EXPECT_EQ(s->GetColumns().data[1].m_width, 200.0);
  Column three[3];
  for (int i = 0; i < 3; ++i) three[i].m_width = i + 1;
  // SetColumns replaces the list and does not append to it: two columns exist before the call and
  // three afterwards, with widths 1, 2 and 3.
  s->SetColumns(ColumnsView{three, 3});
  ASSERT_EQ(s->GetColumns().count, 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s->GetColumns().data[i].m_width, i + 1);
}

TEST(DocumentSectionTest, HeaderSlotsTakeOnlyOtherHeaderSections) {
  Sections t;
  DocumentSection* body = t.Section();
  DocumentSection* other_body = t.Section();
  DocumentSection* header = body->GetOrCreateHeaderFooter(kHeader, kFirstPage);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->HeaderFooterKind(), kHeader);
  DocumentSection* footer = body->GetOrCreateHeaderFooter(kFooter, kFirstPage);
  // The cases run in order on the same sections, so a slot filled by one stays filled for the
  // next. The two refusals that share HeaderEvenPage work because neither leaves anything in it; a
  // new accepted case needs a slot that no later row expects to be empty.
  struct Case {
    const char* name;
    DocumentSection* target;
    PropertyKey key;
    DocumentSection* value;
    DocumentSection* expect;  // what the slot shows afterwards
  };
  const Case cases[] = {
      {"a header into a header slot", other_body, Key::HeaderOddPage, header, header},
      {"a section as its own header", other_body, Key::HeaderFirstPage, other_body, nullptr},
      {"a body section as header", other_body, Key::HeaderEvenPage, body, nullptr},
      {"a footer into a header slot", other_body, Key::HeaderEvenPage, footer, nullptr},
      {"a header section taking headers", header, Key::HeaderFirstPage, header, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(t.SetSlot(c.target, c.key, t.IdOf(c.value)));
    Int32 kind, page;
    // Translates the key into the kind and page that HeaderFooterSection takes. Both variables are
    // outputs and hold nothing usable before this call.
    HeaderFooterSlotOfKey(c.key, kind, page);
    EXPECT_EQ(c.target->HeaderFooterSection(kind, page), c.expect);
  }
  // Unknown ids leave the slot; a null value empties it.
  EXPECT_TRUE(t.SetSlot(other_body, Key::HeaderOddPage, 9999));
  // The id 9999 belongs to no section here, so the header set by the first case must still be in
  // place. Clearing therefore takes an explicit null value, not a bad id.
  EXPECT_EQ(other_body->HeaderFooterSection(kHeader, kOddPages), header);
  EXPECT_TRUE(other_body->SetProperty(Key::HeaderOddPage, PropertyValue::None(), 0));
  EXPECT_EQ(other_body->HeaderFooterSection(kHeader, kOddPages), nullptr);
  // Serializing a section that points at itself could never end; it
  // cannot happen, so serialization stays finite.
  test::RecordingTreeSerializer out;
  other_body->Serialize(out, SerializeFlags::kDefaults);
}

// The page border is the section's box border: written with the section
// and reached through the Borders key, so a stored section keeps it.
TEST(DocumentSectionTest, ThePageBorderIsTheSectionsBoxBorder) {
  Sections t;
  DocumentSection* s = t.Section();
  // Asking for the Borders set does not create a border, unlike Columns or the header keys, which
  // make their object on request. A border first has to come from GetOrCreatePageBorder.
  EXPECT_EQ(s->GetPropertySet(Key::Borders, 0), nullptr);
  s->GetOrCreatePageBorder().SetAllColor(0xFF112233u);
  // Both getters must return the same object. With two separate borders, a change made through one
  // would not show in the other, and removing the page border would leave the box border behind.
  EXPECT_EQ(s->GetPageBorder(), s->ConstBorder());
  EXPECT_NE(s->GetPropertySet(Key::Borders, 0), nullptr);
  test::RecordingTreeSerializer out;
  s->Serialize(out, 0);
  EXPECT_NE(out.Text().find("Borders"), std::string::npos) << out.Text();
  s->RemovePageBorder();
  EXPECT_EQ(s->GetPageBorder(), nullptr);
  EXPECT_EQ(s->ConstBorder(), nullptr);
}

TEST(DocumentSectionTest, NestedHeaderSetReplacesTheSlot) {
  Sections t;
  DocumentSection* body = t.Section();
  DocumentSection* first = body->GetOrCreateHeaderFooter(kHeader, kOddPages);
  // Asking for the nested set of a filled header slot puts a new header section there. A pointer
  // taken earlier, such as first, then no longer names what the slot shows, so the slot is read
  // again before it is checked.
  iSettableProperties* set = body->GetPropertySet(Key::HeaderOddPage, 0);
  DocumentSection* now = body->HeaderFooterSection(kHeader, kOddPages);
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, first);
  EXPECT_EQ(now->HeaderFooterKind(), kHeader);
  // Pointer equality needs the same base subobject on both sides, so the section is converted to
  // iSettableProperties by way of iContentElement.
  EXPECT_EQ(set, static_cast<iSettableProperties*>(static_cast<iContentElement*>(now)));
  test::RecordingTreeSerializer out;
  body->Serialize(out, 0);
  out.Finish();
  // The slot is written as a text reference by name, not as the header's content nested in the
  // section.
  EXPECT_NE(out.Text().find("Text HeaderOddPage=\"Header1\""), std::string::npos) << out.Text();
}

// Records and slots are treated differently by CopyFrom. Line numbering that the source lacks
// survives in the target as the very same object, but header and footer slots follow the source,
// so the target's even footer is emptied by the source's empty slot.
TEST(DocumentSectionTest, CopyFromKeepsWhatTheSourceLacks) {
  Sections t;
  DocumentSection* source = t.Section();
  DocumentSection* target = t.Section();
  LineNumbering& numbering = target->GetOrCreateLineNumbering();
  EXPECT_EQ(numbering.m_start, 1);
  EXPECT_EQ(numbering.m_indent, 720);
  EXPECT_EQ(numbering.Format().ToStdString(), "{{#}}");
  EXPECT_EQ(&target->GetOrCreateLineNumbering(), &numbering);
  target->GetOrCreateHeaderFooter(kFooter, kEvenPages);
  source->SetPageBreakType(4).SetName("src");
  source->AddFixedColumn(true, 100, 10);
  target->CopyFrom(*source);
  EXPECT_EQ(target->GetLineNumbering(), &numbering);
  EXPECT_EQ(target->HeaderFooterSection(kFooter, kEvenPages), nullptr);
  EXPECT_EQ(target->GetPageBreakType(), 4);
  EXPECT_EQ(target->GetName().ToStdString(), "src");
  EXPECT_EQ(target->GetColumns().count, 1u);
  DocumentSection* header = source->GetOrCreateHeaderFooter(kHeader, kFirstPage);
  // The source now shows this header on its first page, so copying the slots as they are would
  // make the header point at itself. A header section takes the plain settings, here page break
  // type 4, and leaves its own slots empty.
  header->CopyFrom(*source);
  EXPECT_EQ(header->HeaderFooterSection(kHeader, kFirstPage), nullptr);
  EXPECT_EQ(header->GetPageBreakType(), 4);
}

TEST(DocumentSectionTest, CopiesRecordTheirSourceAndHeadersStayThemselves) {
  Sections t;
  DocumentSection* s = t.Section();
  DocumentSection* header = s->GetOrCreateHeaderFooter(kHeader, kFirstPage);
  auto* copy = static_cast<DocumentSection*>(s->CopyInto(&t.root, 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->CopiedFrom(), s);
  // The copy shares the header section with its source instead of cloning it, so an edit to that
  // header shows in both.
  EXPECT_EQ(copy->HeaderFooterSection(kHeader, kFirstPage), header);
  // Copying a header section returns the section itself and inserts nothing. That is why the root
  // counts two children, the section and its one copy.
  EXPECT_EQ(header->CopyInto(&t.root, 0, kInsertAtPosition, PositionRef(-1)), header);
  EXPECT_EQ(t.root.ChildCount(true, nullptr), 2);
}

// The two note records start from different values: format 1 and position 2 for footnotes, format
// 2 and position 1 for endnotes. They are also cleared separately, so a null for one key must
// leave the other record at the same address.
TEST(DocumentSectionTest, NoteDefaults) {
  Sections t;
  DocumentSection* s = t.Section();
  const FootnoteEndnoteProperties& f = s->GetOrCreateFootnoteProperties();
  const FootnoteEndnoteProperties& e = s->GetOrCreateEndnoteProperties();
  EXPECT_EQ(f.m_endnote, 0);
  EXPECT_EQ(f.m_format, 1);
  EXPECT_EQ(f.m_position, 2);
  EXPECT_EQ(e.m_endnote, 1);
  EXPECT_EQ(e.m_format, 2);
  EXPECT_EQ(e.m_position, 1);
  EXPECT_EQ(s->GetFootnoteProperties(), &f);
  EXPECT_EQ(s->GetEndnoteProperties(), &e);
  EXPECT_TRUE(s->SetProperty(Key::FootnoteProperties, PropertyValue::None(), 0));
  EXPECT_EQ(s->GetFootnoteProperties(), nullptr);
  EXPECT_EQ(s->GetEndnoteProperties(), &e);
  EXPECT_TRUE(s->SetProperty(Key::EndnoteProperties, PropertyValue::None(), 0));
  EXPECT_EQ(s->GetEndnoteProperties(), nullptr);
  EXPECT_EQ(t.Section()->GetEndnoteProperties(), nullptr);
}

TEST(DocumentSectionTest, VisitsItselfThenEachFilledSlotInSlotOrder) {
  Sections t;
  DocumentSection* body = t.Section();
  // The slots are filled in nearly the reverse of the expected visiting order, so a visit that
  // followed creation order would fail.
  DocumentSection* odd_footer = body->GetOrCreateHeaderFooter(kFooter, kOddPages);
  DocumentSection* odd_header = body->GetOrCreateHeaderFooter(kHeader, kOddPages);
  DocumentSection* first_header = body->GetOrCreateHeaderFooter(kHeader, kFirstPage);
  // One header shown on even pages too is visited once per slot.
  ASSERT_TRUE(t.SetSlot(body, Key::HeaderEvenPage, t.IdOf(odd_header)));
  std::vector<const DocumentSection*> seen;
  // The const reference selects the const form of the visitor; the call on odd_header further down
  // goes through the non-const one.
  const DocumentSection& read_only = *body;
  read_only.VisitHeaderFooters([&](const DocumentSection& s) { seen.push_back(&s); });
  const std::vector<const DocumentSection*> expect{body, first_header, odd_header, odd_header, odd_footer};
  EXPECT_EQ(seen, expect);
  seen.clear();
  odd_header->VisitHeaderFooters([&](DocumentSection& s) { seen.push_back(&s); });
  EXPECT_EQ(seen, std::vector<const DocumentSection*>{odd_header});
}

TEST(DocumentSectionTest, SectionRecordsWriteWhatDiffersFromTheirDefaults) {
  FrugalStyleManager styles;
  LineNumbering fresh;
  test::RecordingTreeSerializer none;
  fresh.Serialize(none, 0);
  EXPECT_EQ(none.Text(), "");

  LineNumbering numbering;
  numbering.m_start = 5;
  numbering.m_value_181 = 3;
  numbering.m_indent = 100;
  numbering.m_mode = 2;
  // This is the same text that a section's new numbering already reports, yet it is expected in
  // the output: a format that has been set is written.
  numbering.SetFormat("{{#}}");
  numbering.m_style = styles.CreateParagraphStyle();
  test::RecordingTreeSerializer changed;
  numbering.Serialize(changed, 0);
  changed.Finish();
  const std::string text = changed.Text();
  size_t at = 0;
  // The search resumes from the last match, so the parts must appear in this order. A part that is
  // not found leaves the position alone, and the remaining parts are still checked.
  for (const char* part : {"NumberingStart=5", "=3", "Indent=100", "LineNumberingMode=2", "Format=\"{{#}}\"",
                           "PStyle"}) {
    const size_t next = text.find(part, at);
    EXPECT_NE(next, std::string::npos) << part << "\n" << text;
    if (next != std::string::npos) at = next;
  }

  // The style key: its settings reach the referenced style; a value set on
  // it drops the reference, and no style record is written after that.
  EXPECT_EQ(numbering.GetPropertySet(Key::Style, 0), static_cast<const iSettableProperties*>(numbering.GetStyle()));
  EXPECT_EQ(numbering.GetPropertySet(Key::Indent, 0), nullptr);
  EXPECT_TRUE(numbering.SetProperty(Key::Style, OwnedPropertyValue(1.0), 0));
  EXPECT_EQ(numbering.GetStyle(), nullptr);
  EXPECT_EQ(numbering.GetPropertySet(Key::Style, 0), nullptr);
  test::RecordingTreeSerializer unstyled;
  numbering.Serialize(unstyled, 0);
  EXPECT_EQ(unstyled.Text().find("PStyle"), std::string::npos) << unstyled.Text();

  // Note properties: the number format always, the restart mode only when
  // every value is asked for, the position measured against its kind.
  static const struct {
    bool endnote;
    Int32 position;
    UInt32 flags;
    const char* expected;
  } kNotes[] = {
      {false, 2, 0, "Int32 NumberFormat=1\n"},
      {true, 1, 0, "Int32 NumberFormat=2\n"},
      {true, 2, 0, "Int32 NumberFormat=2\nInt32 NotePosition=2\n"},
      {false, 1, 0, "Int32 NumberFormat=1\nInt32 NotePosition=1\n"},
      {false, 2, SerializeFlags::kDefaults,
       "Int32 NumberingStart=1\nInt32 NumberFormat=1\nInt32 LineNumberingMode=0\nInt32 NotePosition=2\n"},
  };
  for (const auto& c : kNotes) {
    FootnoteEndnoteProperties notes(c.endnote);
    notes.m_position = c.position;
    test::RecordingTreeSerializer out;
    notes.Serialize(out, c.flags);
    EXPECT_EQ(out.Text(), c.expected) << c.endnote << " " << c.position;
  }

  // Copying takes the numbering and position, never the kind.
  FootnoteEndnoteProperties endnotes(true), footnotes(false);
  footnotes.m_start = 4;
  footnotes.m_mode = 3;
  // The endnote record started with format 2 and position 1 and now holds the footnote's 1 and 2.
  // Since it remains an endnote, position 2 now differs from its default.
  endnotes.CopyFrom(footnotes);
  EXPECT_TRUE(endnotes.IsEndnote());
  EXPECT_EQ(endnotes.m_start, 4);
  EXPECT_EQ(endnotes.m_format, 1);
  EXPECT_EQ(endnotes.m_mode, 3);
  EXPECT_EQ(endnotes.m_position, 2);
}

// Line numbers keep their first number; the start index is one less, so a
// start that is no number reads -1. Copies take the settings through the
// same accessors.
TEST(DocumentSectionTest, LineNumberingCountsItsStartIndexFromZero) {
  LineNumbering numbering;
  const double one = 1, seven = 7;
  EXPECT_TRUE(numbering.SetProperty(Key::NumberingStart, PropertyValue::Number(one), 0));
  EXPECT_EQ(numbering.GetStartIndex(), 0);
  // Text that is no number is stored as 0, and 0 less one gives the index -1. In the other
  // direction, SetStartIndex(4) stores 5.
  EXPECT_TRUE(numbering.SetProperty(Key::NumberingStart, PropertyValue::Text(StringRef("x")), 0));
  EXPECT_EQ(numbering.GetStartIndex(), -1);
  numbering.SetStartIndex(4);
  EXPECT_EQ(numbering.m_start, 5);
  EXPECT_TRUE(numbering.SetProperty(181, PropertyValue::Number(seven), 0));
  numbering.SetIndent(360);
  numbering.SetLineNumberingMode(2);
  numbering.SetFormat(StringRef("[{{#}}]"));
  LineNumbering copy;
  copy.CopyFrom(numbering);
  EXPECT_EQ(copy.GetStartIndex(), 4);
  // The 7 set through key 181 is what GetCountBy returns, here read from the copy.
  EXPECT_EQ(copy.GetCountBy(), 7);
  EXPECT_EQ(copy.GetIndent(), 360);
  EXPECT_EQ(copy.GetLineNumberingMode(), 2);
  EXPECT_EQ(copy.GetFormat().ToStdString(), "[{{#}}]");
}

TEST(DocumentSectionTest, SuppressedSectionsBecomeNullElements) {
  Sections t;
  DocumentSection* s = t.Section();
  test::FakePaginationContext context(&t.doc);
  iMutableElement* laid = s->CreateMutable(nullptr, &context);
  ASSERT_NE(laid, nullptr);
  // The visible section is expected to ask the context for section storage, so the last recorded
  // request is read before the hidden run can add others.
  EXPECT_EQ(context.Requests().back().kind, kPoolSection);
  s->SetFlags(ElementFlags::kHidden);
  laid = s->CreateMutable(nullptr, &context);
  EXPECT_EQ(laid->TypeMask(), TypeMask::kNullElement);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

#include "Layout/FlowDocument/PaginationDescription.h"

namespace zel {
namespace Layout {
namespace {

// Declared before the tree: sections leave the descriptions as they go.
struct DescribedSections {
  PaginationDescription descriptions;
  Sections t;
  DescribedSections() { t.doc.SetPaginationDescription(&descriptions); }
};

TEST(DocumentSectionTest, SectionDescriptionsAreKeptByTheDocument) {
  DescribedSections d;
  DocumentSection* s = d.t.Section();
  test::RecordingTreeSerializer before;
  s->Serialize(before, 0);
  EXPECT_EQ(before.Text().find("SectionDescription"), std::string::npos);

  // Asking for the set creates the description; before this call the section writes no
  // SectionDescription entry.
  iSettableProperties* description = s->GetPropertySet(Key::SectionDescription, 0);
  ASSERT_NE(description, nullptr);
  const OwnedPropertyValue width(12240.0), first(3.0), left(720.0);
  EXPECT_TRUE(description->SetProperty(Key::PageWidth, width, 0));
  EXPECT_TRUE(description->SetProperty(Key::FirstPageNumber, first, 0));
  ASSERT_NE(description->GetPropertySet(Key::Margin, 0), nullptr);
  EXPECT_TRUE(description->GetPropertySet(Key::Margin, 0)->SetProperty(Key::Left, left, 0));
  // The getter uses a different unit from the keyed value: 12240 comes back as 306, a fortieth of
  // it. The serialized text keeps 12240.
  EXPECT_EQ(d.descriptions.FindDescription(s)->GetPageWidth(), 306.0);

  test::RecordingTreeSerializer out;
  s->Serialize(out, 0);
  out.Finish();
  const std::string text = out.Text();
  EXPECT_NE(text.find("Text SectionDescription=\"SStyle1\""), std::string::npos) << text;
  // The margin comes first in the record although it was set last, so the order written does not
  // depend on the order of the calls.
  EXPECT_NE(text.find("StartObject Margin\nInt32 Left=720\nEndObject\nInt32 PageWidth=12240\nInt32 FirstPageNumber=3\n"),
            std::string::npos)
      << text;

  // A copy without a description of its own uses its source's.
  auto* copy = static_cast<DocumentSection*>(s->CopyInto(&d.t.root, 0, kInsertAtPosition, PositionRef(-1)));
  EXPECT_EQ(d.descriptions.FindDescription(copy), d.descriptions.FindDescription(s));
  // The first request for the copy's own set ends the sharing, so width 100 reaches only the copy
  // and the source stays at 306.
  copy->GetPropertySet(Key::SectionDescription, 0)->SetProperty(Key::PageWidth, OwnedPropertyValue(100.0), 0);
  EXPECT_NE(d.descriptions.FindDescription(copy), d.descriptions.FindDescription(s));
  EXPECT_EQ(d.descriptions.FindDescription(s)->GetPageWidth(), 306.0);
  d.t.root.RemoveChild(s);
  // Two descriptions existed, the source's and the copy's own. Removing the source section takes
  // its description along, and the copy's remains.
  EXPECT_EQ(d.descriptions.NumDescriptions(), 1u);
  test::RecordingTreeSerializer defaults;
  DocumentSection* plain = d.t.Section();
  plain->Serialize(defaults, SerializeFlags::kDefaults);
  EXPECT_NE(defaults.Text().find("Null SectionDescription"), std::string::npos);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
