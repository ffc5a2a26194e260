/*
 * Tests the XFDF classes from their name lookups up to the export of a whole document. Documents
 * are read into a ParserRoot and written again, and the annotation cases compare only the part
 * inside annots. For the export a fake comment source fills the prepared document, and the written
 * result is read in again. The expected strings record the order of attributes and the values that
 * are refused.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "XMLParserGen/XFDFParserRoot.h"

namespace zel {
namespace XFDF {
namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
const std::string kOpen = "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\">";

std::string Contents(Filters::MemoryFilter& out) {
  return std::string(reinterpret_cast<const char*>(out.GetBufferStart()), out.Count());
}

// Callers pass temporary strings, so the tree must not depend on xml once Parse has returned.
std::unique_ptr<ParserRoot> Read(const std::string& xml) {
  auto root = std::make_unique<ParserRoot>(nullptr, nullptr, 4096);
  root->Parse(std::make_unique<Filters::ExtBufInputFilter>(xml.data(), xml.size()));
  return root;
}

std::string Write(const ParserRoot& root) {
  Filters::MemoryFilter out(64, false);
  Filters::FilterWriter w(out);
  root.WriteDocument(w, kXFDFNamespace);
  return Contents(out);
}

// Reads a document of one annotation inside annots and writes it back.
std::string Annotation(const std::string& annotation) {
  auto root = Read(kOpen + "<annots>" + annotation + "</annots></xfdf>");
  const std::string out = Write(*root);
  const std::string head = kDecl + kOpen + "<annots>";
  const std::string tail = "</annots></xfdf>";
  // Without this test a wrong frame would be cut at the wrong places, and with output that is too
  // short the unsigned subtraction below would wrap. The whole output is returned instead, so the
  // failure shows what was written.
  if (out.compare(0, head.size(), head) != 0 || out.size() < head.size() + tail.size()) return "bad: " + out;
  return out.substr(head.size(), out.size() - head.size() - tail.size());
}

TEST(XFDFTest, LookupsFindExactNames) {
  const char* const* tokens = ParserID::TokenTexts();
  // Starts at 1 because 0 is the answer for an unknown text. As each text must lead back to its
  // own number, this also proves that no text occurs twice.
  for (UInt16 v = 1; v < kTokenCount; ++v) {
    SCOPED_TRACE(tokens[v]);
    EXPECT_EQ(ParserID::LookupToken(tokens[v]), v);
  }
  // Case matters: None and none are two tokens with different numbers, and so are Paragraph and
  // paragraph.
  EXPECT_EQ(ParserID::LookupToken("None"), 12);
  EXPECT_EQ(ParserID::LookupToken("none"), 19);
  EXPECT_EQ(ParserID::LookupToken("Paragraph"), 57);
  EXPECT_EQ(ParserID::LookupToken("paragraph"), 60);
  EXPECT_EQ(ParserID::LookupToken("Comment"), kTokenComment);
  EXPECT_EQ(ParserID::LookupToken("Completed"), kTokenCompleted);
  EXPECT_EQ(ParserID::LookupToken("Review"), kTokenReview);
  EXPECT_EQ(ParserID::LookupToken(""), 0);
  EXPECT_EQ(ParserID::LookupToken("Slash"), 0);

  const XML::SchemaRecord& s = ParserID::Schema();
  for (UInt16 id = 2; id < kElementNameCount; ++id) {
    SCOPED_TRACE(s.element_names[id]);
    EXPECT_EQ(ParserID::LookupElement(s.element_names[id]), id);
  }
  EXPECT_EQ(ParserID::LookupElement("squiggly"), kElemSquiggly);
  EXPECT_EQ(ParserID::LookupElement("Text"), 0);
  EXPECT_EQ(ParserID::LookupElement(""), 0);

  EXPECT_EQ(ParserID::LookupNamespace("http://ns.adobe.com/xfdf/"), kXFDFNamespace);
  // Same length as the real URI and one letter off, so a match by length or prefix would be
  // caught.
  EXPECT_EQ(ParserID::LookupNamespace("http://ns.adobe.com/xfdX/"), 0);
  EXPECT_EQ(ParserID::LookupNamespace("http://schemas.openxmlformats.org/markup-compatibility/2006"), 2);
  EXPECT_EQ(ParserID::LookupNamespace(""), 0);
}

// An attribute whose value does not fit its type disappears from the output, while the element
// itself stays. An unlisted child is kept with its attributes as plain text, which is why popup
// may say "maybe" for open inside freetext.
TEST(XFDFTest, AnnotationsRoundTripByTheSchemaTables) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // Numbers are read in C notation and written in decimal: 0x5A is 5 * 16 + 10 = 90, 010 is octal
  // 8, and 007 is 7. Token attributes share one list, so style accepts Note, but wavy and Slash
  // are not in the list and are dropped. An icon falls back to a string, so MyIcon survives. A
  // checksum needs two hex digits for each byte, so 0a1 is refused whole.
  const Case cases[] = {
      {"empty annotation", "<text/>", "<text/>"},
      {"common and own attributes in table order",
       "<text statemodel=\"Review\" state=\"Completed\" icon=\"Comment\" page=\"007\" color=\"#FF0000\" "
       "date=\"D:2020\" title=\"t&amp;&quot;\" inreplyto=\"id1\" opacity=\"0.5\"/>",
       "<text color=\"#FF0000\" date=\"D:2020\" page=\"7\" title=\"t&amp;&quot;\" opacity=\"0.5\" icon=\"Comment\" "
       "inreplyto=\"id1\" state=\"Completed\" statemodel=\"Review\"/>"},
      {"icon outside the token set stays a string", "<text icon=\"MyIcon\"/>", "<text icon=\"MyIcon\"/>"},
      {"negative page is unset", "<text page=\"-1\"/>", "<text/>"},
      {"empty values: strings and unions set, numbers unset",
       "<square name=\"\" date=\"\" page=\"\" width=\"\" intensity=\"\" style=\"\"/>",
       "<square date=\"\" name=\"\"/>"},
      {"style must be a token", "<square style=\"wavy\"/>", "<square/>"},
      {"any token is accepted", "<square style=\"Note\" width=\"2\" intensity=\"0x10\"/>",
       "<square width=\"2\" style=\"Note\" intensity=\"16\"/>"},
      {"line ending outside the set", "<line head=\"Slash\" tail=\"OpenArrow\" start=\"1,2\"/>",
       "<line start=\"1,2\" tail=\"OpenArrow\"/>"},
      {"rotation in hexadecimal and octal", "<freetext rotation=\"0x5A\"/><stamp rotation=\"010\"/>",
       "<freetext rotation=\"90\"/><stamp rotation=\"8\"/>"},
      {"checksum must be whole hex pairs",
       "<fileattachment checksum=\"0a1B\"/><fileattachment checksum=\"0a1\"/><fileattachment checksum=\"zz\"/>",
       "<fileattachment checksum=\"0A1B\"/><fileattachment/><fileattachment/>"},
      {"squiggly keeps its name", "<squiggly coords=\"1,2,3,4\"/>", "<squiggly coords=\"1,2,3,4\"/>"},
      {"unlisted attribute dropped, unlisted child kept",
       "<circle foo=\"1\" fringe=\"1\"><bar x=\"y\">t</bar><popup open=\"yes\"/></circle>",
       "<circle fringe=\"1\"><bar x=\"y\">t</bar><popup open=\"yes\"/></circle>"},
      {"popup inside freetext is unknown", "<freetext><popup open=\"maybe\"/></freetext>",
       "<freetext><popup open=\"maybe\"/></freetext>"},
      {"contents text and rich text", "<text><contents>a&lt;b</contents>"
       "<contents-richtext><body><p>x <b>y</b> z</p></body></contents-richtext></text>",
       "<text><contents>a&lt;b</contents><contents-richtext><body><p>x <b>y</b> z</p></body>"
       "</contents-richtext></text>"},
      {"annotations keep their order", "<circle/><text/><circle/>", "<circle/><text/><circle/>"},
      {"ink lists and vertices", "<ink><inklist><gesture>1,2;3,4</gesture></inklist></ink>"
       "<polygon><vertices>1,2</vertices></polygon>",
       "<ink><inklist><gesture>1,2;3,4</gesture></inklist></ink><polygon><vertices>1,2</vertices></polygon>"},
      {"sound with data", "<sound rate=\"8000\" encoding=\"Signed\" bits=\"8\"><data mode=\"raw\" encoding=\"hex\" "
       "length=\"2\" filter=\"F\">0102</data></sound>",
       "<sound rate=\"8000\" bits=\"8\"><data mode=\"raw\" encoding=\"hex\" length=\"2\" filter=\"F\">0102</data></sound>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Annotation(c.in), c.out);
  }
}

TEST(XFDFTest, DocumentLevelElements) {
  auto root = Read(
      "<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">"
      "<f href=\"a.pdf\"/><ids original=\"00FF\" modified=\"ab\"/>"
      "<fields><field name=\"n\"><field name=\"m\"><value>v</value></field>"
      "<value-richtext><p>r</p></value-richtext></field></fields><value>stray</value></xfdf>");
  // The xml:space of xfdf is not written on xfdf itself. It appears on the unknown elements that
  // inherit it, here p and the stray value, and not on the known ones such as field. The hex value
  // ab comes back in upper case.
  EXPECT_EQ(Write(*root),
            kDecl + kOpen +
                "<f href=\"a.pdf\"/><ids original=\"00FF\" modified=\"AB\"/><fields><field name=\"n\">"
                "<field name=\"m\"><value>v</value></field><value-richtext><p xml:space=\"preserve\">r</p></value-richtext></field>"
                "</fields><value xml:space=\"preserve\">stray</value></xfdf>");
  const XML::ParserBranchBase* top = root->GetTopElement();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetTypeID(), kTypeXFDF);
  EXPECT_TRUE(top->PreservesSpace());
  // value is not listed under xfdf: it is held as an unknown element.
  EXPECT_EQ(top->GetChild(3)->GetTypeID(), XML::kTypeUnknown);
  // The children of xfdf are f, ids and fields, so index 2 is fields and its first child is the
  // field named n.
  const auto* field = static_cast<const xfdf::CT::field_elem*>(top->GetChild(2)->GetChild(0));
  // The class keeps a typed pointer to itself, which must be the address of this very node.
  EXPECT_EQ(field->self, field);
  EXPECT_EQ(field->GetChild(0)->GetTypeID(), 18);
  EXPECT_EQ(field->GetChild(1)->GetTypeID(), kTypeRichtext);

  // At the top of the document value is accepted.
  auto value = Read("<value xmlns=\"http://ns.adobe.com/xfdf/\">x</value>");
  // The type depends on where the element stands: value is 11 at the top of the document but 18
  // inside a field.
  EXPECT_EQ(value->GetTopElement()->GetTypeID(), 11);
}

// Appends what a comment export would: a text note with a reply state and
// plain contents, and a highlight.
class FakeComments : public iCommentAnnotationSource {
 public:
  explicit FakeComments(int count) : m_count(count) {}
  void AddCommentAnnotations(AnnotationDocument& doc, Int32 page_number) override {
    // Page numbers count from 1 and the index from 0, so page 3 is written as page 2.
    doc.page_index = page_number - 1;
    // The count works as a switch: any value but 0 adds the same two annotations. With 0 the
    // prepared annots element stays empty.
    if (m_count == 0) return;
    ParserRoot& root = *doc.root;
    ChildCursor annots(*doc.annots, kTypeText, kElemText);
    auto* text = static_cast<xfdf::CT::text_elem*>(annots.Append());
    // On failure this returns from the present function only, which is possible because it returns
    // void; the exporting code then carries on.
    ASSERT_NE(text, nullptr);
    // Interned text lies in the root's storage and so lasts as long as the tree.
    SetString(text->name, root.Intern("c1"));
    SetNumber<UInt32>(text->page, static_cast<UInt32>(doc.page_index));
    // The order of these calls does not show in the output: date is set after name but written
    // before it, as the attribute table has it.
    SetFirst(text->date, root.Intern("D:20240101"));
    SetToken(text->icon, kTokenComment);
    SetToken(text->statemodel, kTokenReview);
    SetToken(text->state, kTokenCompleted);
    SetNumber(text->opacity, 0.25);
    ChildCursor contents(*text, kTypeSimplecontents, kElemContents);
    // The text is stored as it is; the ampersand and angle brackets are escaped only when the
    // document is written.
    contents.Append()->SetText(root.Intern("Hello & <bye>"));
    // The cursor is a temporary, and only the node it returns is used further, which belongs to
    // the tree.
    auto* mark = static_cast<xfdf::CT::highlight_elem*>(
        ChildCursor(*doc.annots, kTypeHighlight, kElemHighlight).Append());
    SetString(mark->coords, root.Intern("1,2,3,4"));
    // Not listed under a highlight.
    EXPECT_EQ(ChildCursor(*mark, kTypeText, kElemText).Append(), nullptr);
    // With kElementAny the cursor goes by type alone. It passes over the highlight, so the second
    // call finds nothing more.
    ChildCursor texts(*doc.annots, kTypeText, ChildCursor::kElementAny);
    EXPECT_EQ(texts.Next(), text);
    EXPECT_EQ(texts.Next(), nullptr);
  }

 private:
  int m_count;
};

TEST(XFDFTest, ExportWritesAWholeDocument) {
  {
    FakeComments none(0);
    Filters::MemoryFilter out(64, false);
    const UInt64 n = ExportCommentsAsXFDF(none, 3, out);
    const std::string expected = kDecl + kOpen + "<annots/></xfdf>";
    EXPECT_EQ(Contents(out), expected);
    // The return value is the number of bytes written to the filter, declaration included.
    EXPECT_EQ(n, expected.size());
  }
  FakeComments two(1);
  Filters::MemoryFilter out(64, false);
  const UInt64 n = ExportCommentsAsXFDF(two, 3, out);
  const std::string text = Contents(out);
  EXPECT_EQ(n, text.size());
  EXPECT_EQ(text, kDecl + kOpen +
                      "<annots><text date=\"D:20240101\" name=\"c1\" page=\"2\" opacity=\"0.25\" icon=\"Comment\" "
                      "state=\"Completed\" statemodel=\"Review\"><contents>Hello &amp; &lt;bye&gt;</contents></text>"
                      "<highlight coords=\"1,2,3,4\"/></annots></xfdf>");
  // The written document reads back into the same classes and writes the same text.
  auto again = Read(text);
  EXPECT_EQ(Write(*again), text);
}

TEST(XFDFTest, EmptyAnnotationDocumentHoldsXfdfAndAnnots) {
  AnnotationDocument doc;
  // A value other than 0 shows that the builder resets the index itself.
  doc.page_index = 9;
  BuildEmptyAnnotationDocument(doc);
  EXPECT_EQ(doc.page_index, 0);
  ASSERT_NE(doc.annots, nullptr);
  EXPECT_EQ(doc.annots->GetTypeID(), kTypeAnnots);
  // The top element xfdf is at level 1, so annots below it is at 2.
  EXPECT_EQ(doc.annots->GetLevel(), 2);
  EXPECT_EQ(doc.root->GetTopElement()->GetElementName(), StringRef("xfdf"));
}

}  // namespace
}  // namespace XFDF
}  // namespace zel
