/*
 * Drives a MarkupBuilder over a small element tree and checks the paragraphs, runs, rules and list
 * items it leaves there, then tests the helpers that markup readers share. Reader joins the tree,
 * its style and list managers and the builder, and its Text method turns the root's children into
 * one string, so most checks compare the whole structure at once. The helper tests need no
 * builder: they cover Markdown extensions and node text, token and attribute lookup, held-back
 * text and the walk over a tree.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cmark-gfm.h>

#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/MarkupBuilder.h"
#include "Layout/FlowDocument/ReaderHelpers.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

// A list item that remembers only its list id and level, the two values the tests read back.
// Labels, styles and pictures are empty or null.
class Item : public iListItemInfo {
 public:
  Int32 id = 0;
  Int32 level = 0;
  Int32 ListId() const override { return id; }
  Int32 IndentLevel() const override { return level; }
  void SetIndentLevel(Int32 l) override { level = l; }
  bool IsOrdered() const override { return true; }
  bool HasNoLabel() const override { return true; }
  StringRef LabelText() override { return StringRef(); }
  StringRef EarlierLabelText() const override { return StringRef(); }
  UInt8 LabelRevision() const override { return 0; }
  StringRef SuffixText() const override { return StringRef(); }
  const iContentElement* Picture() const override { return nullptr; }
  const iTextStyle* LabelStyle(Int32) override { return nullptr; }
  const iTextStyle* SuffixStyle(Int32) override { return nullptr; }
  void DestroyNumbering() override {}
  void CopySettingsFrom(const iListItemInfo&) override {}
  void Serialize(iTreeSerializer&, UInt32) const override {}
};

// A list manager that owns the items it makes and counts them per list id. A test can also write
// to ids directly to pretend that lists exist already.
class Lists : public iListManager {
 public:
  std::vector<std::unique_ptr<Item>> items;
  std::map<Int32, int> ids;
  iListItemInfo* MakeListItem(iContentElement*, Int32 list_id, const StyleHandle&) override {
    ids[list_id]++;
    // Each item is allocated on its own, so the pointers handed out stay valid when the vector
    // grows.
    items.push_back(std::make_unique<Item>());
    items.back()->id = list_id;
    return items.back().get();
  }
  // The smallest Int32 sorts before every other key, so an item made here does not change
  // HighestListId once another id is in the map.
  iListItemInfo* NewListItem(iContentElement*) override { return MakeListItem(nullptr, static_cast<Int32>(0x80000000u), StyleHandle()); }
  // The map is ordered by key, so its last entry has the highest id: keys 1 and 4 give 4. With no
  // lists it is 0.
  Int32 HighestListId() const override { return ids.empty() ? 0 : ids.rbegin()->first; }
  // Does nothing: items stay in the vector until the manager itself goes.
  void DestroyListItem(iListItemInfo*) override {}
  void Unregister(iListItemInfo&) override {}
  void Register(iListItemInfo&) override {}
};

// Members are destroyed in reverse order: the builder first, then the tree, then the managers its
// document points to. Keep styles and lists declared before t.
struct Reader {
  FrugalStyleManager styles;
  Lists lists;
  testing_elements::Tree t;
  MarkupBuilder builder;
  // The document gets its managers before the builder sees the tree. Pushing the root makes it the
  // parent of the paragraphs the builder starts.
  Reader() {
    t.doc.SetStyleManager(&styles);
    t.doc.SetListManager(&lists);
    builder.Push(&t.root);
  }
  // Each paragraph of the root as "run|run", paragraphs joined by " / ",
  // other elements as "*".
  std::string Text() {
    std::string out;
    for (iContentElement* e = t.root.FirstChild(); e != nullptr; e = e->Next()) {
      // Every element adds at least one character, so an empty string here means the first element
      // and no separator.
      if (!out.empty()) out += " / ";
      iContentNode* node = e->AsNode();
      if (node == nullptr) {
        out += "*";
        continue;
      }
      std::string p;
      for (iContentElement* c = node->FirstChild(); c != nullptr; c = c->Next()) {
        if (!p.empty()) p += "|";
        // A child that is not a text run becomes "*", while an empty run becomes two quotes, so a
        // box followed by an empty run reads "[*|'']".
        auto* run = dynamic_cast<iTextRun*>(c);
        p += run != nullptr ? "'" + run->Text().ToStdString() + "'" : "*";
      }
      out += "[" + p + "]";
    }
    return out;
  }
};

// Break(3) puts a newline into the current run: the expected string has one pair of quotes, so all
// three texts share a run.
TEST(MarkupBuilderTest, TextGoesIntoAStartedParagraph) {
  Reader r;
  r.builder.Text("Hello ");
  r.builder.Text("world");
  r.builder.Break(3);
  r.builder.Text("again");
  EXPECT_EQ(r.Text(), "['Hello world\nagain']");
  EXPECT_NE(r.builder.EnclosingParagraph(), nullptr);
  EXPECT_EQ(r.builder.ParentNode(), &r.t.root);
}

TEST(MarkupBuilderTest, HyperlinksFollowTheCurrentRunWithItsStyle) {
  Reader r;
  r.builder.Text("see ");
  iTextRun* plain = r.builder.CurrentRun();
  // Made italic before the link exists, so the link's italic below can only come from this run's
  // style. The differing index shows that the link has a style entry of its own.
  r.styles.GetTextStyle(plain->TextStyleLink().index)->SetItalic(true);
  r.builder.SetPendingTarget("#there");
  r.builder.Text("here");
  iTextRun* link = r.builder.CurrentRun();
  EXPECT_NE(link, plain);
  EXPECT_EQ(link->LinkTarget().ToStdString(), "#there");
  EXPECT_TRUE(link->TextStyle()->GetItalic());
  EXPECT_NE(link->TextStyleLink().index, plain->TextStyleLink().index);
  EXPECT_EQ(link->Flags() & ElementFlags::kReaderMark, ElementFlags::kReaderMark);
  // Both texts are four characters long, so 4 rather than 8 means that only one of them is counted
  // so far.
  EXPECT_EQ(r.builder.AccountedLength(), 4u);
  EXPECT_EQ(r.Text(), "['see '|'here']");
  EXPECT_EQ(plain->Text().ToStdString(), "see ");
}

// Break(4) closes the open paragraph and puts a box and an empty run in a new one. The next text
// starts a third paragraph instead of joining the rule's.
TEST(MarkupBuilderTest, ARuleEndsTheParagraphAndSitsAtTheStartOfItsOwn) {
  Reader r;
  r.builder.Text("before");
  r.builder.Break(4);
  r.builder.Text("after");
  EXPECT_EQ(r.Text(), "['before'] / [*|''] / ['after']");
  auto* rule_paragraph = static_cast<iContentNode*>(r.t.root.FirstChild()->Next());
  EXPECT_EQ(rule_paragraph->Flags() & ElementFlags::kReaderMark, ElementFlags::kReaderMark);
  auto* box = dynamic_cast<SimpleBox*>(rule_paragraph->FirstChild());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Flags() & ElementFlags::kReaderMark, ElementFlags::kReaderMark);
  EXPECT_EQ(box->GetHeight(), 1.5);
  EXPECT_EQ(box->GetHorizontalScalability(), 7);
  EXPECT_EQ(box->GetBackgroundColor(), 0xFF808080u);
  // Other kinds change nothing.
  EXPECT_EQ(r.builder.Break(9), 9);
  EXPECT_EQ(r.Text(), "['before'] / [*|''] / ['after']");
}

TEST(MarkupBuilderTest, SplittingInTheMiddleOfAParagraph) {
  Reader r;
  r.builder.Text("one");
  iParagraph* first = r.builder.EnclosingParagraph();
  // A later run after the current one: the paragraph splits after it.
  iTextRun* current = r.builder.CurrentRun();
  // Added through the paragraph, not the builder, so the builder's current run is still "one" and
  // "two" lies after the split point.
  first->AppendText("two");
  iParagraph* next = r.builder.ContinueInNewParagraph();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(r.Text(), "['one'] / ['two']");
  // The mark goes on the paragraph that was split, not on the one that continues it.
  EXPECT_EQ(first->Flags() & ElementFlags::kReaderSplit, ElementFlags::kReaderSplit);
  EXPECT_EQ(r.builder.EnclosingParagraph(), next);
  EXPECT_NE(r.builder.CurrentRun(), current);
}

TEST(MarkupBuilderTest, ListItemsJoinOrMakeLists) {
  Reader r;
  r.lists.ids[1] = 1;
  r.lists.ids[4] = 1;
  r.builder.Text("intro");
  // The smallest Int32 asks for a new list, which gets the highest known id plus one: with 1 and 4
  // taken, 5. The call for id 4 further down joins that list instead.
  iParagraph* p = r.builder.ListItem(static_cast<Int32>(0x80000000u), StyleHandle(), 2);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->ListItem(), nullptr);
  EXPECT_EQ(p->ListItem()->ListId(), 5);
  EXPECT_EQ(p->ListItem()->IndentLevel(), 2);
  iParagraph* q = r.builder.ListItem(4, StyleHandle(), 0);
  EXPECT_EQ(q->ListItem()->ListId(), 4);
  EXPECT_NE(q, p);
}

// An empty language or metadata string writes no marker. When both are given, the language comes
// first.
TEST(MarkupBuilderTest, DocumentMarkers) {
  struct Case {
    const char* language;
    const char* metadata;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {"", "", {}},
      {"de-DE", "", {"{{lang}}de-DE"}},
      {"", "{\"a\":1}", {"{{metadata}}{\"a\":1}"}},
      {"fr", "{}", {"{{lang}}fr", "{{metadata}}{}"}},
  };
  for (const Case& c : cases) {
    test::RecordingContentHandler handler;
    WriteDocumentMarkers(handler, c.language, c.metadata);
    std::vector<std::string> seen;
    for (const std::string& call : handler.Calls())
      if (call.rfind("OnTextSignal", 0) == 0) seen.push_back(call);
    // Stops here on a count mismatch, because the loop below uses the index of seen to read
    // c.expect.
    ASSERT_EQ(seen.size(), c.expect.size()) << c.language;
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NE(seen[i].find(c.expect[i]), std::string::npos) << seen[i];
  }
}

TEST(ReaderHelpersTest, MarkdownExtensions) {
  EXPECT_EQ(FindMarkdownExtension(nullptr), nullptr);
  EXPECT_EQ(FindMarkdownExtension(""), nullptr);
  EXPECT_NE(FindMarkdownExtension("table"), nullptr);
  EXPECT_NE(FindMarkdownExtension("strikethrough"), nullptr);
  EXPECT_EQ(FindMarkdownExtension("no such extension"), nullptr);
  // The lookups above must have led to a single registration between them, not one each.
  EXPECT_EQ(MarkdownExtensionRegistrations(), 1u);

  MarkdownParserHolder holder;
  holder.m_parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  const char text[] = "*hi* there";
  // The size leaves out the terminating zero, which would otherwise be parsed as part of the text.
  cmark_parser_feed(holder.m_parser, text, sizeof(text) - 1);
  holder.m_document = cmark_parser_finish(holder.m_parser);
  holder.m_output = cmark_render_html(holder.m_document, CMARK_OPT_DEFAULT, nullptr);
  cmark_node* paragraph = cmark_node_first_child(holder.m_document);
  cmark_node* emphasis = cmark_node_first_child(paragraph);
  EXPECT_EQ(MarkdownNodeText(cmark_node_first_child(emphasis)).ToStdString(), "hi");
  EXPECT_EQ(MarkdownNodeText(cmark_node_next(emphasis)).ToStdString(), " there");
  // A paragraph has no literal of its own: the result is empty, not the text of its children. A
  // null node gives the same.
  EXPECT_EQ(MarkdownNodeText(paragraph).size(), 0u);
  EXPECT_EQ(MarkdownNodeText(nullptr).size(), 0u);

  // Text and inline HTML are read in place, other literals (code) through
  // the library's getter: each gives its literal whole.
  MarkdownParserHolder mixed;
  mixed.m_parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  const char inline_text[] = "a<b>`c d`";
  cmark_parser_feed(mixed.m_parser, inline_text, sizeof(inline_text) - 1);
  mixed.m_document = cmark_parser_finish(mixed.m_parser);
  std::vector<std::string> literals;
  // Goes through the children of the first paragraph: a text, an inline HTML tag and a code span,
  // whose literal comes without its backticks.
  for (cmark_node* n = cmark_node_first_child(cmark_node_first_child(mixed.m_document)); n != nullptr;
       n = cmark_node_next(n))
    literals.push_back(MarkdownNodeText(n).ToStdString());
  EXPECT_EQ(literals, (std::vector<std::string>{"a", "<b>", "c d"}));
}

TEST(ReaderHelpersTest, TokensNamesAndAttributes) {
  // Only whole tokens count, so "sans-serif" is not a match, and a double space between tokens
  // does not disturb the count.
  EXPECT_EQ(CountMatchingTokens("serif sans-serif serif", "serif"), 2u);
  EXPECT_EQ(CountMatchingTokens("serif  serif", "serif"), 2u);
  EXPECT_EQ(CountMatchingTokens("", "serif"), 0u);
  EXPECT_EQ(JoinNames(std::vector<std::string>{"a", "b", "c"}), "a,b,c");
  EXPECT_EQ(JoinNames(std::vector<std::string>{}), "");
  struct Provider {
    // JoinNames calls this with the extra argument it was given: 2 yields "x" and "y", joined as
    // "x,y".
    std::vector<std::string> NamedEntries(int n) const {
      std::vector<std::string> out;
      for (int i = 0; i < n; ++i) out.push_back(std::string(1, static_cast<char>('x' + i)));
      return out;
    }
  } provider;
  EXPECT_EQ(JoinNames(provider, 2), "x,y");
  struct Attribute {
    std::string name, value;
  };
  // "href" is there twice to show that the first match wins, giving "a" and not "c".
  std::vector<Attribute> attributes{{"href", "a"}, {"id", "b"}, {"href", "c"}};
  auto name_of = [](const Attribute& a) { return StringRef(a.name.data(), static_cast<UInt32>(a.name.size())); };
  ASSERT_NE(FindAttribute(attributes, "href", name_of), nullptr);
  EXPECT_EQ(FindAttribute(attributes, "href", name_of)->value, "a");
  EXPECT_EQ(FindAttribute(attributes, "class", name_of), nullptr);
  // With a comparison of the caller's: the first name it accepts.
  auto same_length = [](const StringRef& a, const StringRef& b) { return a.size() == b.size(); };
  // "xy" has two characters, as does "id", while "href" has four, so the second attribute is
  // found.
  EXPECT_EQ(FindAttribute(attributes, "xy", name_of, same_length)->value, "b");
  // An XML reader's name/value array, ended by a null name.
  const char* xml[] = {"class", "c", "style", "s1", nullptr};
  // The result points at the name's slot in the array, so index 1 from there is its value.
  ASSERT_NE(FindAttribute(xml, "style"), nullptr);
  EXPECT_STREQ(FindAttribute(xml, "style")[1], "s1");
  EXPECT_EQ(FindAttribute(xml, "styl"), nullptr);
  EXPECT_EQ(FindAttribute(static_cast<const char* const*>(nullptr), "style"), nullptr);
}

// Puts text and element calls into one list, so that their order relative to each other can be
// compared.
struct Sink {
  std::vector<std::string> events;
  void Text(const StringRef& t) { events.push_back("text " + t.ToStdString()); }
  void StartElement(const char* n) { events.push_back(std::string("start ") + n); }
  void EndElement(const char* n) { events.push_back(std::string("end ") + n); }
  void EmptyElement(const char* n) { events.push_back(std::string("empty ") + n); }
};

// Text set outside an element is written once, before the next start or empty element: "c"
// precedes "br" and does not return before "i". Text set while inside "b" never reaches the sink.
TEST(ReaderHelpersTest, PendingTextGoesOutBeforeTheNextElement) {
  Sink sink;
  PendingTextForwarder<Sink> forward(sink);
  forward.SetPending("a");
  forward.StartElement("b");
  EXPECT_TRUE(forward.InsideElement());
  forward.SetPending("dropped");
  forward.EndElement("b");
  EXPECT_FALSE(forward.InsideElement());
  forward.SetPending("c");
  forward.EmptyElement("br");
  forward.StartElement("i");
  EXPECT_EQ(sink.events, (std::vector<std::string>{"text a", "start b", "end b", "text c", "empty br", "start i"}));
}

// A parent comes before its children, and the root itself is not reported: the first group, its
// runs a and b, then the second group and c. An iterator made from null ends at once.
TEST(ReaderHelpersTest, ElementPathWalksInDocumentOrder) {
  testing_elements::Tree t;
  SimpleGroup* g = t.Group();
  t.Run("a", g);
  t.Run("b", g);
  SimpleGroup* h = t.Group();
  t.Run("c", h);
  ElementPathIterator it(&t.root);
  std::string seen;
  while (it.Next(nullptr, &t.root)) {
    auto* run = dynamic_cast<testing_elements::FakeRun*>(it.Current());
    seen += run != nullptr ? run->String() : "G";
  }
  EXPECT_EQ(seen, "GabGc");
  ElementPathIterator last(nullptr);
  EXPECT_FALSE(last.Next(nullptr, &t.root));
  // The stop element ends it too.
  ElementPathIterator stopping(&t.root);
  std::string until;
  // The walk ends on reaching h without reporting it, so neither its "G" nor its run c is added.
  while (stopping.Next(h, &t.root)) {
    auto* run = dynamic_cast<testing_elements::FakeRun*>(stopping.Current());
    until += run != nullptr ? run->String() : "G";
  }
  EXPECT_EQ(until, "Gab");
}

// After the only run there is no child or sibling to go to, and the walk must end at the root
// rather than climb beyond it.
TEST(ReaderHelpersTest, AChildlessLastChildOfTheRootEndsTheWalk) {
  testing_elements::Tree t;
  t.Run("x");
  ElementPathIterator it(&t.root);
  ASSERT_TRUE(it.Next(nullptr, &t.root));
  EXPECT_FALSE(it.Next(nullptr, &t.root));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
