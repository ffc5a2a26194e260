// Lists written by the markup readers: one list per outermost list, items
// of nested lists at their depth, levels set up from the marker presets,
// "start" and "style" attributes of a list tag on its level.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Template/MarkupWriter.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/impl/SimpleListManager.h"
#include "Layout/FlowDocument/impl/SimpleListStyle.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/Thrown.h"

namespace zel {
namespace Layout {
namespace {

using testing_support::kNoException;
using testing_support::ThrownMessage;

// A document with a list manager: a root group holding a paragraph with
// an empty insertion run.
struct ListDoc {
  ListDoc() {
    t.doc.SetStyleManager(&styles);
    t.doc.SetListManager(&lists);
    SimpleParagraph* p = AddParagraph(t.root, kInsertAtPosition, PositionRef(-1));
    SimpleTextRun* run = p->AppendDefaultStyledRun(nullptr);
    path.Push(&t.root);
    path.Push(p);
    path.Push(run);
  }
  std::string Insert(const std::string& text, Int32 kind = Template::kMarkupHtml) {
    return ThrownMessage([&] { Template::InsertMarkup(StringRef(text), kind, nullptr, path, nullptr); });
  }
  // The list paragraphs in order.
  std::vector<SimpleParagraph*> Items() {
    std::vector<SimpleParagraph*> out;
    for (iContentElement* e = t.root.FirstChild(); e != nullptr; e = e->Next())
      if (auto* p = dynamic_cast<SimpleParagraph*>(e); p != nullptr && p->IsListItem()) out.push_back(p);
    return out;
  }
  FrugalStyleManager styles;
  SimpleListManager lists{styles};
  testing_elements::Tree t;
  ElementPath path;
};

std::string Labels(ListDoc& d) {
  std::string out;
  for (SimpleParagraph* p : d.Items()) {
    iListItemInfo* info = p->ListItem();
    out += std::to_string(info->IndentLevel()) + ":" + info->LabelText().ToStdString() + " ";
  }
  return out;
}

TEST(MarkupListTest, NestedItemsBelongToTheOutermostListAtTheirDepth) {
  ListDoc d;
  ASSERT_EQ(d.Insert("<ol><li>a<ol><li>b</li><li>c</li></ol></li><li>d</li></ol>"), kNoException);
  const std::vector<SimpleParagraph*> items = d.Items();
  ASSERT_EQ(items.size(), 4u);
  const Int32 list = items[0]->ListItem()->ListId();
  for (SimpleParagraph* p : items) EXPECT_EQ(p->ListItem()->ListId(), list);
  // Depth 0 is decimal, depth 1 lower-alpha; the outer count goes on
  // after the nested list.
  EXPECT_EQ(Labels(d), "0:1. 1:a. 1:b. 0:2. ");
}

TEST(MarkupListTest, TheNextOutermostListIsANewList) {
  ListDoc d;
  ASSERT_EQ(d.Insert("<ol><li>a</li></ol><ol><li>b</li></ol>"), kNoException);
  const std::vector<SimpleParagraph*> items = d.Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_NE(items[0]->ListItem()->ListId(), items[1]->ListItem()->ListId());
  EXPECT_EQ(Labels(d), "0:1. 0:1. ");
}

TEST(MarkupListTest, StartAndStyleAttributesSetTheLevel) {
  struct Case {
    const char* html;
    const char* labels;
  } cases[] = {
      {"<ol start=\"3\"><li>a</li><li>b</li></ol>", "0:3. 0:4. "},
      {"<ol start=\"-4\"><li>a</li></ol>", "0:0. "},
      {"<ol start=\"x\"><li>a</li></ol>", "0:1. "},
      {"<ol style=\"list-style: upper-roman\" start=\"4\"><li>a</li></ol>", "0:IV. "},
      {"<ul style=\"list-style-type: 'x'\"><li>a</li></ul>", "0:x "},
      {"<ul><li>a</li></ul>", "0:\xEE\xB6\xB7 "},
  };
  for (const Case& c : cases) {
    ListDoc d;
    ASSERT_EQ(d.Insert(c.html), kNoException) << c.html;
    EXPECT_EQ(Labels(d), c.labels) << c.html;
  }
}

TEST(MarkupListTest, BulletPresetsRepeatEveryThreeLevels) {
  ListDoc d;
  ASSERT_EQ(d.Insert("<ul><li>0<ul><li>1<ul><li>2<ul><li>3</li></ul></li></ul></li></ul></li></ul>"), kNoException);
  const std::vector<SimpleParagraph*> items = d.Items();
  ASSERT_EQ(items.size(), 4u);
  std::vector<std::string> marks;
  for (SimpleParagraph* p : items) marks.push_back(p->ListItem()->LabelText().ToStdString());
  EXPECT_EQ(marks[0], "\xEE\xB6\xB7");
  EXPECT_EQ(marks[1], "o");
  EXPECT_EQ(marks[2], "\xEE\xBA\xA7");
  EXPECT_EQ(marks[3], marks[0]);
  // The marker fonts come with the presets, on the level's label style.
  const iTextStyle* label = items[1]->ListItem()->LabelStyle(0);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetFontFace().ToStdString(), "Courier New");
}

TEST(MarkupListTest, StylesGivenToOneListStayWithIt) {
  // A list's style attribute changes its own label style and level; the
  // lists after it at the same depth start from the presets again.
  ListDoc d;
  ASSERT_EQ(d.Insert("<ul style=\"color:#ff0000; font-family:Arial; list-style-type: square\"><li>a</li></ul>"
                     "<ul><li>b</li></ul>"
                     "<ol style=\"list-style: upper-roman\"><li>c</li></ol><ol><li>d</li></ol>"
                     "<ul><li>e<ul style=\"list-style-type: 'z'\"><li>f</li></ul></li></ul><ul><li>g<ul><li>h</li></ul></li></ul>"),
            kNoException);
  EXPECT_EQ(Labels(d), "0:\xE2\x96\xAA 0:\xEE\xB6\xB7 0:I. 0:1. 0:\xEE\xB6\xB7 1:z 0:\xEE\xB6\xB7 1:o ");
  const std::vector<SimpleParagraph*> items = d.Items();
  ASSERT_EQ(items.size(), 8u);
  const iTextStyle* styled = items[0]->ListItem()->LabelStyle(0);
  const iTextStyle* plain = items[1]->ListItem()->LabelStyle(0);
  ASSERT_TRUE(styled != nullptr && plain != nullptr);
  EXPECT_EQ(styled->GetColor().argb, 0xFFFF0000u);
  EXPECT_EQ(styled->GetFontFace().ToStdString(), "Arial");
  EXPECT_NE(plain->GetColor().argb, 0xFFFF0000u);
  EXPECT_EQ(plain->GetFontFace().ToStdString(), "Symbol");
  EXPECT_EQ(items[7]->ListItem()->LabelStyle(0)->GetFontFace().ToStdString(), "Courier New");
}

TEST(MarkupListTest, ItemsTakeTheIndentsOfTheirDepthInEveryList) {
  // Two lists nested past the levels, and an item's style edited after
  // reading: every item has its depth's indents, no space after but the
  // last of a list, and an edit stays with the item edited.
  ListDoc d;
  std::string html;
  for (int list = 0; list < 2; ++list) {
    for (int i = 0; i < 11; ++i) html += i % 2 == 0 ? "<ul><li>x" : "<ol><li>x";
    for (int i = 10; i >= 0; --i) html += i % 2 == 0 ? "</li></ul>" : "</li></ol>";
  }
  ASSERT_EQ(d.Insert(html), kNoException);
  const std::vector<SimpleParagraph*> items = d.Items();
  ASSERT_EQ(items.size(), 22u);
  const iParagraphStyle* base = static_cast<SimpleParagraph*>(d.path.At(1))->ParagraphStyle();
  ASSERT_NE(base, nullptr);
  for (std::size_t k = 0; k < items.size(); ++k) {
    const int depth = static_cast<int>(k % 11);
    const iParagraphStyle* s = items[k]->ParagraphStyle();
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->GetStartIndent(), (depth + 1) * 36.0) << k;
    EXPECT_DOUBLE_EQ(s->GetTextIndent(), -18.0) << k;
    EXPECT_DOUBLE_EQ(s->GetSpaceAfter(), depth == 10 ? base->GetSpaceAfter() : 0.0) << k;
    if (k < 11 && depth != 10) EXPECT_TRUE(s->Equals(*items[k + 11]->ParagraphStyle())) << k;
  }
  d.styles.GetParagraphStyle(items[3]->ParagraphStyleLink().index)->SetStartIndent(500.0);
  EXPECT_DOUBLE_EQ(items[3]->ParagraphStyle()->GetStartIndent(), 500.0);
  EXPECT_DOUBLE_EQ(items[14]->ParagraphStyle()->GetStartIndent(), 4 * 36.0);
}

TEST(MarkupListTest, TheLastItemOfEveryListTakesTheBaseSpaceAfter) {
  // Lists whose last items stand at different depths, in turns, under a
  // base style with a space after and under one with automatic space
  // after: each list's last item gets it at its own depth's indents, the
  // other items none; editing one last item leaves the others alone.
  const std::vector<int> kLastDepths = {0, 2, 0, 2, 1, 1, 0};
  for (const bool automatic : {false, true}) {
    SCOPED_TRACE(automatic ? "automatic" : "7 pt");
    ListDoc d;
    auto* holder = static_cast<SimpleParagraph*>(d.path.At(1));
    iParagraphStyle* base = d.styles.GetParagraphStyle(holder->ParagraphStyleLink().index);
    ASSERT_NE(base, nullptr);
    if (automatic) base->SetSpaceAfterAuto(true);
    else base->SetSpaceAfter(7.0);
    std::string html;
    std::vector<std::pair<int, bool>> expected;  // depth, last of its list
    for (int depth : kLastDepths) {
      html += "<p>between</p><ul><li>first";
      expected.push_back({0, false});
      for (int k = 1; k <= depth; ++k) {
        html += "<ul><li>nested";
        expected.push_back({k, false});
      }
      for (int k = depth; k >= 1; --k) html += "</li></ul>";
      html += "</li></ul>";
      expected.back().second = true;
    }
    ASSERT_EQ(d.Insert(html), kNoException);
    const std::vector<SimpleParagraph*> items = d.Items();
    ASSERT_EQ(items.size(), expected.size());
    std::vector<SimpleParagraph*> last;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const iParagraphStyle* s = items[k]->ParagraphStyle();
      ASSERT_NE(s, nullptr);
      EXPECT_DOUBLE_EQ(s->GetStartIndent(), (expected[k].first + 1) * 36.0) << k;
      if (expected[k].second) {
        last.push_back(items[k]);
        if (automatic) EXPECT_TRUE(s->GetSpaceAfterAuto()) << k;
        else EXPECT_DOUBLE_EQ(s->GetSpaceAfter(), 7.0) << k;
      } else {
        EXPECT_DOUBLE_EQ(s->GetSpaceAfter(), 0.0) << k;
      }
    }
    ASSERT_EQ(last.size(), kLastDepths.size());
    d.styles.GetParagraphStyle(last[2]->ParagraphStyleLink().index)->SetSpaceAfter(99.0);
    EXPECT_DOUBLE_EQ(last[2]->ParagraphStyle()->GetSpaceAfter(), 99.0);
    EXPECT_NE(last[0]->ParagraphStyle()->GetSpaceAfter(), 99.0);
    EXPECT_TRUE(last[0]->ParagraphStyle()->Equals(*last[6]->ParagraphStyle()));
    EXPECT_TRUE(last[1]->ParagraphStyle()->Equals(*last[3]->ParagraphStyle()));
  }
}

TEST(MarkupListTest, ListsDeeperThanTheLevelsStayAtTheLastLevel) {
  ListDoc d;
  std::string html;
  for (int i = 0; i < 12; ++i) html += "<ul><li>x";
  for (int i = 0; i < 12; ++i) html += "</li></ul>";
  ASSERT_EQ(d.Insert(html), kNoException);
  const std::vector<SimpleParagraph*> items = d.Items();
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(items.back()->ListItem()->IndentLevel(), Template::HTMLToLayout::kListLevels - 1);
}

TEST(MarkupListTest, MarkdownListsUseTheSameLevels) {
  ListDoc d;
  ASSERT_EQ(d.Insert("1. a\n2. b\n   - c\n", Template::kMarkupMarkdown), kNoException);
  EXPECT_EQ(Labels(d), "0:1. 0:2. 1:o ");
}

TEST(MarkupList, ManyListsKeepTheirItemsInDocumentOrder) {
  // Rounds of a paragraph, a list and a nested list, in HTML and in
  // Markdown: every list's items in the order of their positions, one
  // outermost list per round, the nested item at level 1.
  constexpr int kRounds = 300;
  for (const Int32 kind : {Template::kMarkupHtml, Template::kMarkupMarkdown}) {
    std::string text;
    for (int i = 0; i < kRounds; ++i)
      text += kind == Template::kMarkupHtml ? "<p>text</p><ul><li>a</li><li>b<ul><li>c</li></ul></li></ul>\n"
                                            : "text\n\n- a\n- b\n  - c\n\n";
    ListDoc d;
    ASSERT_EQ(d.Insert(text, kind), kNoException);
    const std::vector<SimpleParagraph*> items = d.Items();
    ASSERT_EQ(items.size(), 3u * kRounds);
    EXPECT_EQ(d.lists.HighestListId(), kRounds);
    for (Int32 id = 1; id <= kRounds; ++id) {
      SimpleList* list = d.lists.FindList(id);
      ASSERT_NE(list, nullptr) << id;
      const std::vector<SimpleListItemInfo*>& listed = list->GetItems();
      ASSERT_EQ(listed.size(), 3u) << id;
      for (std::size_t k = 1; k < listed.size(); ++k)
        EXPECT_LT(DocumentPosition(*listed[k - 1]->Owner()), DocumentPosition(*listed[k]->Owner())) << id;
      EXPECT_EQ(listed[2]->IndentLevel(), 1);
    }
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
