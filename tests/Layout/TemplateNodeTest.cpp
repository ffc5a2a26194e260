/*
 * Fills template nodes from JSON-like values and checks what becomes of the node, of its paragraph
 * and of the finished page. Most tests build a Doc, call its Fill and compare the thrown message,
 * or kNoException, with the expected text before looking at the node's children. Others paginate
 * the document into a recording handler and search its list of calls for the tag's text signal and
 * the bounding box that must follow it. One test goes as far as a PDF and reads the lines back
 * with pdftotext. Nodes have to be filled before pagination, because layout uses the children and
 * hidden flags that filling leaves behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/WorkerVar.h"
#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Template/MarkupWriter.h"
#include "Layout/FlowDocument/Template/SimpleTemplateNode.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/PeerTools.h"
#include "tests/support/RecordingContentHandler.h"
#include "tests/support/TempDir.h"
#include "tests/Layout/ReaderTestSupport.h"
#include "tests/support/Thrown.h"

namespace zel {
namespace Layout {
namespace {

using Common::WorkerVar;
using testing_support::kNoException;
using testing_support::ThrownMessage;

// A paragraph holding a template node "tag" whose placeholder run reads
// "{{tag}}".
struct Doc {
  // The path runs from the outside in: section, paragraph, node. The context keeps a pointer to
  // this object's own options, so a test can change them up to the moment it calls Fill, and a
  // copied Doc would still point at the options of the first one.
  Doc() {
    paragraph = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
    const StyleHandle style = doc.GetStyleManager()->CreateTextStyle();
    node = AddTemplateNode(*paragraph, StringRef("tag"), style);
    AddTextRun(*node, StringRef("{{tag}}"), style, kInsertAtPosition, PositionRef(-1));
    context.path.Push(doc.GetCurrentSection());
    context.path.Push(paragraph);
    context.path.Push(node);
    context.options = &options;
  }
  std::string Fill(const char* json) { return FillValue(WorkerVar::FromJson(StringRef(json))); }
  // Turns an exception into its message, so that success and failure are compared in the same way;
  // success reads kNoException.
  std::string FillValue(const WorkerVar& value) {
    return ThrownMessage([&] { node->Fill(value, context); });
  }
  bool Hidden() const { return (node->Flags() & ElementFlags::kHidden) != 0; }
  // Relies on the first child being a text run. Filling keeps the placeholder in first place, even
  // when it is hidden and a box is added beside it.
  std::string Placeholder() const { return dynamic_cast<iTextRun*>(node->FirstChild())->Text().ToStdString(); }
  // The box an image directive adds is not the first child, as the placeholder stays before it,
  // hence the search. Null means that no box was made.
  SimpleBox* Box() const {
    for (iContentElement* e = node->FirstChild(); e != nullptr; e = e->Next())
      if (auto* b = dynamic_cast<SimpleBox*>(e)) return b;
    return nullptr;
  }
  SimpleImage* Image() const { return Box() != nullptr ? dynamic_cast<SimpleImage*>(Box()->FirstChild()) : nullptr; }

  // Declared first and so destroyed last, after the context whose path points into it.
  SimpleFlowDocument doc;
  SimpleParagraph* paragraph = nullptr;
  SimpleTemplateNode* node = nullptr;
  Template::TemplateOptions options;
  FillContext context;
};

// The factory inserts where it is told, with the tag and a hold on the style.
TEST(TemplateNodeTest, TheFactoryPlacesNodes) {
  Doc d;
  iContentElement* placeholder = d.node;
  const StyleHandle style = d.doc.GetStyleManager()->CreateTextStyle();
  // Without a position the node goes to the end. The later calls place theirs around the
  // placeholder, and position 0 puts the last one made in front of all others, so the final order
  // differs from the order of creation.
  auto* appended = AddTemplateNode(*d.paragraph, StringRef("end"), style);
  auto* before = AddTemplateNode(*d.paragraph, StringRef("before"), style, kInsertBefore, placeholder);
  auto* after = AddTemplateNode(*d.paragraph, StringRef("after"), style, kInsertAfter, placeholder);
  auto* first = AddTemplateNode(*d.paragraph, StringRef("first"), style, kInsertAtPosition, PositionRef(0));
  std::vector<std::string> order;
  for (iContentElement* e = d.paragraph->FirstChild(); e != nullptr; e = e->Next())
    order.push_back(static_cast<SimpleTemplateNode*>(e)->Tag().ToStdString());
  EXPECT_EQ(order, (std::vector<std::string>{"first", "before", "tag", "after", "end"}));
  for (SimpleTemplateNode* n : {appended, before, after, first}) {
    EXPECT_EQ(n->StyleLink().index, style.index);
    EXPECT_EQ(n->Parent(), d.paragraph);
  }
}

TEST(TemplateNodeTest, TextDirectives) {
  struct Case {
    const char* json;
    const char* message;
    const char* text;  // the placeholder's text afterwards
    bool hidden;
  } cases[] = {
      {R"({"text":"hello"})", kNoException, "hello", false},
      {R"({"text_lines":["a",5,"b"]})", kNoException, "a\n\nb", false},
      {R"({"text_lines":[]})", kNoException, "{{tag}}", true},
      {R"({"text":null})", kNoException, "{{tag}}", true},
      {R"({"text_lines":"a"})", "Template error: text_lines directive requires an array", "{{tag}}", false},
      {R"({"other":1})", "Template error: Text replacement value must be a string in the input JSON. Tag: 'tag'.",
       "{{tag}}", false},
      {R"([1,2])", "Template error: Text replacement value must be a string in the input JSON. Tag: 'tag'.",
       "{{tag}}", false},
  };
  // An entry of text_lines that is no string becomes an empty line: "a", 5, "b" gives "a\n\nb". An
  // empty array or a null text hides the node and leaves the placeholder's text as it was. On an
  // error the node is neither changed nor hidden.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Doc d;
    EXPECT_EQ(d.Fill(c.json), c.message);
    EXPECT_EQ(d.Placeholder(), c.text);
    EXPECT_EQ(d.Hidden(), c.hidden);
  }
  // A bare number or boolean is not converted to text; it gets the same error as an object without
  // a known directive.
  for (const WorkerVar& v : {WorkerVar(5), WorkerVar(true)}) {
    Doc d;
    EXPECT_EQ(d.FillValue(v), "Template error: Text replacement value must be a string in the input JSON. Tag: 'tag'.");
  }
  // A bare string works like an object with "text".
  Doc plain;
  EXPECT_EQ(plain.FillValue(WorkerVar::FromStdString("direct")), kNoException);
  EXPECT_EQ(plain.Placeholder(), "direct");
}

TEST(TemplateNodeTest, ImageSizes) {
  struct Case {
    const char* json;
    const char* message;
    double width, height;
  } cases[] = {
      {R"({"image_url":"data:,x","size":2,"width":"1in"})", kNoException, 72, 2},
      {R"({"image_url":"data:,x","width":"10pt","height":5})", kNoException, 10, 5},
      {R"({"image_url":"data:,x","width":1})",
       "Template error: The image_url directive requires 'width' and 'height' properties, or 'size' property", 0, 0},
      {R"({"qr_code":"x","width":1})",
       "Template error: The qr_code directive requires 'width' and 'height' properties, or 'size' property", 0, 0},
      {R"({"image_url":"data:,x","width":true,"height":1})", "Template error: Invalid type for image width", 0, 0},
      {R"({"image_url":"data:,x","size":0})", "Template error: Invalid size for image size", 0, 0},
      {R"({"image_url":"data:,x","size":-5})", "Template error: Invalid size for image size", 0, 0},
      {R"({"image_url":"data:,x","size":"1e999pt"})", "Template error: Invalid CSS length: '1e999pt'.", 0, 0},
      {R"({"image_url":"data:,x","size":"50%"})", "Template error: Cannot use relative CSS lengths: '50%'.", 0, 0},
  };
  // An explicit width or height wins over size, which fills in whichever is missing: size 2 with
  // width "1in" gives 72 by 2 points. Plain numbers are points. A width alone is not enough, and
  // zero, negative, relative or overflowing lengths are refused. Expected sizes of 0 mark the
  // refused cases, after which no box may exist.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Doc d;
    EXPECT_EQ(d.Fill(c.json), c.message);
    if (c.width > 0) {
      ASSERT_NE(d.Image(), nullptr);
      EXPECT_DOUBLE_EQ(d.Box()->GetWidth(), c.width);
      EXPECT_DOUBLE_EQ(d.Box()->GetHeight(), c.height);
      EXPECT_DOUBLE_EQ(d.Image()->Width(), c.width);
      // The placeholder is hidden, not removed, so that only the image shows.
      EXPECT_TRUE(d.node->FirstChild()->Flags() & ElementFlags::kHidden);
    } else {
      EXPECT_EQ(d.Box(), nullptr);
    }
  }
}

// A fixed list of texts for a tag. Tags hold it through a shared pointer to const, so a node and
// its copy can refer to the same object.
class TagTexts final : public iTemplateTagData {
 public:
  explicit TagTexts(std::vector<std::string> texts) : m_texts(std::move(texts)) {}
  std::vector<std::string> Texts() const override { return m_texts; }

 private:
  std::vector<std::string> m_texts;
};

TEST(TemplateNodeTest, ImagesCarryTheJoinedTextsOfTheirTag) {
  struct Case {
    std::vector<std::string> texts;
    bool data;
    const char* joined;
  } cases[] = {
      {{"a", "b c", ""}, true, "a,b c,"},
      // A comma goes only after text: an empty first text leaves none.
      {{"", "b"}, true, "b"},
      {{}, true, ""},
      {{"x"}, false, ""},
  };
  // A comma is added before a text when something has already been collected. "a", "b c", ""
  // therefore ends in a comma, while "", "b" starts with none. A tag without data gives an empty
  // string, the same as a tag with an empty list.
  for (const Case& c : cases) {
    Doc d;
    const StyleHandle style = d.doc.GetStyleManager()->CreateTextStyle();
    TemplateTag tag{7, "pic", c.data ? std::make_shared<const TagTexts>(c.texts) : nullptr};
    auto* node = AddTemplateNode(*d.paragraph, tag, style);
    // A copy keeps the tag, its value and its texts.
    auto* copy = dynamic_cast<SimpleTemplateNode*>(
        node->CopyInto(d.paragraph, 0, kInsertAtPosition, PositionRef(-1)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Tag().ToStdString(), "pic");
    EXPECT_EQ(copy->TagValue(), 7);
    // The copy refers to the same texts as the node it was made from.
    EXPECT_EQ(copy->TagData(), node->TagData());
    for (SimpleTemplateNode* n : {node, copy}) {
      // The helpers of Doc work on d.node, so it is pointed at each node in turn. The copy is
      // filled after the original and must join the same texts on its own.
      d.node = n;
      ASSERT_EQ(d.Fill(R"({"image_url":"data:,x","size":1})"), kNoException);
      ASSERT_NE(d.Image(), nullptr);
      EXPECT_EQ(d.Image()->CachedText().ToStdString(), c.joined);
    }
  }
}

// A node laid out as its first child: when that is an image, the laid-out
// image holds the tag's joined texts too (and its copies keep them).
TEST(TemplateNodeTest, ALaidOutImageHoldsTheJoinedTexts) {
  // A null held means that no laid-out image is expected, while an empty one means an image that
  // carries no texts.
  struct Case {
    bool data;
    bool image_first;
    const char* held;
  } cases[] = {
      {true, true, "a,b"},
      {false, true, ""},
      {true, false, nullptr},  // a text run holds no such text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.data << c.image_first);
    SimpleFlowDocument doc;
    const StyleHandle style = doc.GetStyleManager()->CreateTextStyle();
    TemplateTag tag{1, "pic", c.data ? std::make_shared<const TagTexts>(std::vector<std::string>{"a", "b"}) : nullptr};
    auto* node = AddTemplateNode(*doc.GetCurrentSection(), tag, style);
    // Only the first child differs between the cases: an image of 10 by 10 points or a plain text
    // run.
    if (c.image_first) node->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1))->SetWidth(10).SetHeight(10);
    else AddTextRun(*node, StringRef("{{pic}}"), style, kInsertAtPosition, PositionRef(-1));
    test::RecordingContentHandler h;
    auto p = doc.CreatePagination(*doc.GetPaginationDescription(), h, nullptr);
    // Lays out the node directly, without a page, to look at the element it produces. That element
    // belongs to the node's first child: an image gives a MutableImage, a text run does not.
    iMutableElement* made = node->CreateMutable(nullptr, &p->Context());
    ASSERT_NE(made, nullptr);
    auto* image = dynamic_cast<MutableImage*>(made);
    // The text run case ends here, since the checks below need an image.
    if (c.held == nullptr) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->TemplateText(), c.held);
    auto* copy = dynamic_cast<MutableImage*>(image->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->TemplateText(), c.held);
    // On the page the image names its tag's texts and the rectangle it
    // fills (10 pt square) as a template area; without texts neither.
    while (p->PaginateNextPage()) {
    }
    const auto& calls = h.Calls();
    // The signal consists of a fixed prefix and the joined texts, here "a,b".
    const std::string marker = std::string("OnTextSignal(\"{{template_box}} ") + c.held + "\")";
    const auto at = std::find(calls.begin(), calls.end(), marker);
    const bool named = *c.held != '\0';
    EXPECT_EQ(at != calls.end(), named);
    // Recorded boxes are in fortieths of a point, so 10 points become 400. Position is left out of
    // the match; size and the final 4 are enough to find the template area.
    const auto area = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
      return call.rfind("OnBoundingBox(", 0) == 0 && call.find(",400,400,4)") != std::string::npos;
    });
    EXPECT_EQ(area != calls.end(), named);
    if (named) {
      // The recorded calls are in order, so comparing the two iterators shows that the name comes
      // before its rectangle.
      EXPECT_LT(at, area);
    }
  }
}

// An image a directive makes (a picture or a QR code, in a box the node
// adds) names its tag's texts on the page, with the rectangle it fills as
// a template area; a tag without texts names nothing.
TEST(TemplateNodeTest, ADirectiveImageNamesItsTagOnThePage) {
  static const char* const kPng =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  struct Case {
    const char* what;
    std::string json;
    bool data;
  } cases[] = {
      {"picture", std::string(R"({"image_url":")") + kPng + R"(","size":10})", true},
      {"QR code", R"({"qr_code":"hi","size":10})", true},
      {"picture of a tag without texts", std::string(R"({"image_url":")") + kPng + R"(","size":10})", false},
  };
  // The picture and the QR code must lead to the same two calls, as both end up as an image in a
  // box 10 points square, which is 400 by 400 in the recorded units. Without tag data the same
  // picture is still drawn but must produce neither call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc d;
    const StyleHandle style = d.doc.GetStyleManager()->CreateTextStyle();
    TemplateTag tag{1, "pic", c.data ? std::make_shared<const TagTexts>(std::vector<std::string>{"a", "b"}) : nullptr};
    // Replaces the node Doc made, which had no tag data, so that the Fill below works on the one
    // with texts.
    d.node = AddTemplateNode(*d.paragraph, tag, style);
    AddTextRun(*d.node, StringRef("{{pic}}"), style, kInsertAtPosition, PositionRef(-1));
    ASSERT_EQ(d.Fill(c.json.c_str()), kNoException);
    test::RecordingContentHandler h;
    auto p = d.doc.CreatePagination(*d.doc.GetPaginationDescription(), h, nullptr);
    while (p->PaginateNextPage()) {
    }
    const auto& calls = h.Calls();
    const auto at = std::find(calls.begin(), calls.end(), std::string("OnTextSignal(\"{{template_box}} a,b\")"));
    const auto area = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
      return call.rfind("OnBoundingBox(", 0) == 0 && call.find(",400,400,4)") != std::string::npos;
    });
    EXPECT_EQ(at != calls.end(), c.data);
    EXPECT_EQ(area != calls.end(), c.data);
    if (c.data) {
      EXPECT_LT(at, area);
    }
  }
}

// Text a template node with texts stands for names them before its glyphs,
// with the rectangle it fills on its line as a template area; text of a
// node without texts, and plain text, names nothing.
TEST(TemplateNodeTest, TextOfATagWithTextsNamesItsTemplateBox) {
  // The node is not filled here; its text run stands for a value that is already in place. Both
  // rounds build the same line and differ only in whether the tag has data.
  for (const bool data : {true, false}) {
    SCOPED_TRACE(data);
    SimpleFlowDocument doc;
    const StyleHandle style = doc.GetStyleManager()->CreateTextStyle();
    auto* paragraph = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
    AddTextRun(*paragraph, StringRef("Before "), style, kInsertAtPosition, PositionRef(-1));
    TemplateTag tag{1, "name", data ? std::make_shared<const TagTexts>(std::vector<std::string>{"a", "b"}) : nullptr};
    auto* node = AddTemplateNode(*paragraph, tag, style);
    AddTextRun(*node, StringRef("Filled"), style, kInsertAtPosition, PositionRef(-1));
    AddTextRun(*paragraph, StringRef(" after"), style, kInsertAtPosition, PositionRef(-1));
    test::RecordingContentHandler h;
    auto p = doc.CreatePagination(*doc.GetPaginationDescription(), h, nullptr);
    while (p->PaginateNextPage()) {
    }
    const auto& calls = h.Calls();
    const auto at = std::find(calls.begin(), calls.end(), std::string("OnTextSignal(\"{{template_box}} a,b\")"));
    // The size of the text depends on the font, so any bounding box whose last number is 4 is
    // accepted. The length test keeps size() - 3 from wrapping below zero.
    const auto area = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
      return call.rfind("OnBoundingBox(", 0) == 0 && call.size() > 3 && call.compare(call.size() - 3, 3, ",4)") == 0;
    });
    EXPECT_EQ(at != calls.end(), data);
    EXPECT_EQ(area != calls.end(), data);
    // EXPECT does not stop the test, so the iterator is checked again before it is read below.
    if (data && area != calls.end()) {
      EXPECT_LT(at, area);
      // The area starts after "Before " and is as wide as "Filled" (a
      // positive width less than the line's).
      int x = 0, y = 0, w = 0, hgt = 0, kind = 0;
      // All five numbers have to be read for the checks to mean anything. An x above 0 shows that
      // the area does not start at the line's beginning, where "Before " stands.
      ASSERT_EQ(std::sscanf(area->c_str(), "OnBoundingBox(%d,%d,%d,%d,%d)", &x, &y, &w, &hgt, &kind), 5);
      EXPECT_GT(x, 0);
      EXPECT_GT(w, 0);
      EXPECT_GT(hgt, 0);
    }
  }
}

// The lines of the first page as pdftotext lays them out, runs of spaces
// made one.
std::vector<std::string> PageLines(const std::string& pdf) {
  std::vector<std::string> lines;
  std::string line;
  // The path is put between single quotes for the shell, so it must not contain one itself. Error
  // output is dropped, which means a failed run shows up as missing lines.
  const std::string text = testing_support::CommandOutput("pdftotext -layout -f 1 -l 1 '" + pdf + "' - 2>/dev/null");
  // The added newline flushes a last line that has no end of its own. A form feed, which pdftotext
  // writes after a page, ends a line as well.
  for (const char c : text + "\n") {
    if (c != '\n' && c != '\f') {
      // Skips spaces at the start of a line and any space after another, so "Before    after"
      // becomes "Before after".
      if (c != ' ' || (!line.empty() && line.back() != ' ')) line += c;
      continue;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Blank lines are dropped, so vertical gaps in the layout do not affect the comparison.
    if (!line.empty()) lines.push_back(line);
    line.clear();
  }
  return lines;
}

// A filled node stands in its line as what it was filled with: the text
// after the node is laid out after it, and a node that shows nothing once
// filled (hidden for markup after it, or given an empty text) does not end
// the line.
TEST(TemplateNodeTest, AFilledNodeStaysInItsLine) {
  // The result can only be read with pdftotext, so the test is skipped where that tool is not
  // installed.
  if (testing_support::RunCommand("command -v pdftotext > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  flow_test::StartLibraryOnce();
  struct Case {
    const char* json;  // null: not filled
    Int32 nodes;
    std::vector<std::string> lines;
  } cases[] = {
      {nullptr, 1, {"Before {{tag}} after"}},
      {R"({"text":"Hello"})", 1, {"Before Hello after"}},
      {R"({"text_lines":["a","b"]})", 1, {"Before a", "b after"}},
      {R"({"text":""})", 1, {"Before after"}},
      {R"({"text":""})", 3, {"Before after"}},
      {R"({"html":"<b>X</b>Y"})", 1, {"Before XY after"}},
      {R"({"markdown":"**X** Y"})", 2, {"Before X YX Y after"}},
      {R"({"html":"<p>P</p>Q"})", 1, {"Before", "P", "Q after"}},
      {R"({"image_url":"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==","size":12})",
       1, {"Before after"}},
  };
  testing_support::TempDir dir;
  int n = 0;
  // Empty texts leave the words on both sides in one line, even with three such nodes in a row.
  // Inline markup also stays in the line, and two nodes follow each other without a gap: "X YX Y".
  // A block such as <p> does break the line, and the text after the node then continues behind the
  // markup's last text, as in "Q after". A picture adds no text for pdftotext to find.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json != nullptr ? c.json : "(not filled)");
    SimpleFlowDocument doc;
    auto* paragraph = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
    const StyleHandle style = paragraph->NewTextStyleLink();
    AddTextRun(*paragraph, StringRef("Before "), style, kInsertAtPosition, PositionRef(-1));
    std::vector<SimpleTemplateNode*> nodes;
    for (Int32 i = 0; i < c.nodes; ++i) {
      nodes.push_back(AddTemplateNode(*paragraph, StringRef("tag"), style));
      AddTextRun(*nodes.back(), StringRef("{{tag}}"), style, kInsertAtPosition, PositionRef(-1));
    }
    AddTextRun(*paragraph, StringRef(" after"), style, kInsertAtPosition, PositionRef(-1));
    // Filling starts once the whole paragraph is built, so every node already has its neighbours.
    // For a null json the loop ends at once and the placeholder is laid out as it is.
    for (SimpleTemplateNode* node : nodes) {
      if (c.json == nullptr) break;
      // Each node gets a context of its own because the path has to end with the node being
      // filled. No options are set here, and a data: picture is accepted without them.
      FillContext context;
      context.path.Push(doc.GetCurrentSection());
      context.path.Push(paragraph);
      context.path.Push(node);
      ASSERT_EQ(ThrownMessage([&] { node->Fill(WorkerVar::FromJson(StringRef(c.json)), context); }), kNoException);
    }
    // The counter gives every case its own file, so no case can read the PDF of an earlier one.
    const std::string pdf = dir.Path() + "/fill" + std::to_string(n++) + ".pdf";
    ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
    EXPECT_EQ(PageLines(pdf), c.lines);
  }
}

// Nodes that show nothing hand their place in a line to what follows them,
// all of a run of them at once; at the end of the line they leave one
// empty element that ends the line's content.
TEST(TemplateNodeTest, NodesThatShowNothingPassTheirPlaceOn) {
  for (const bool text_after : {true, false}) {
    SCOPED_TRACE(text_after);
    SimpleFlowDocument doc;
    auto* paragraph = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
    const StyleHandle style = paragraph->NewTextStyleLink();
    std::vector<SimpleTemplateNode*> nodes;
    // Both ways of showing nothing alternate through the run: even nodes are hidden themselves,
    // odd ones are visible but have only a hidden child. Layout has to step over both kinds.
    for (int i = 0; i < 1000; ++i) {
      nodes.push_back(AddTemplateNode(*paragraph, StringRef("t"), style));
      AddTextRun(*nodes.back(), StringRef("{{t}}"), style, kInsertAtPosition, PositionRef(-1));
      // Hidden itself, or showing nothing once its placeholder is hidden.
      (i % 2 == 0 ? static_cast<iContentElement*>(nodes.back()) : nodes.back()->FirstChild())
          ->SetFlags(ElementFlags::kHidden);
    }
    iContentElement* after =
        text_after ? AddTextRun(*paragraph, StringRef("after"), style, kInsertAtPosition, PositionRef(-1)) : nullptr;
    test::RecordingContentHandler h;
    auto p = doc.CreatePagination(*doc.GetPaginationDescription(), h, nullptr);
    // Only the first node is asked. The answer must already stand for the text behind all 1000
    // nodes, so the whole run is passed in a single call.
    iMutableElement* made = nodes.front()->CreateMutable(nullptr, &p->Context());
    ASSERT_NE(made, nullptr);
    auto* laid_out = dynamic_cast<LaidOutElement*>(made);
    ASSERT_NE(laid_out, nullptr);
    if (text_after) {
      EXPECT_EQ(laid_out->Source(), after);
    } else {
      // With nothing left to pass the place to, the first node stands for the run. Having no
      // sibling shows that the other 999 leave no elements of their own.
      EXPECT_EQ(laid_out->Source(), nodes.front());
      EXPECT_EQ(made->Sibling(), nullptr);
    }
  }
}

TEST(TemplateNodeTest, ImageSourcesFromUntrustedValues) {
  struct Case {
    const char* json;
    bool allow_remote;
    const char* message;
  } cases[] = {
      {R"({"image_url":"data:image/png;base64,AAAA","size":1})", false, kNoException},
      {R"({"image_url":"DATA:,x","size":1})", false, kNoException},
      {R"({"image_url":"https://e.org/a.png","size":1})", false,
       "Template error: The image_url scheme is not allowed: 'https://e.org/a.png'"},
      {R"({"image_url":"https://e.org/a.png","size":1})", true, kNoException},
      {R"({"image_url":"file:///etc/passwd","size":1})", true,
       "Template error: The image_url scheme is not allowed: 'file:///etc/passwd'"},
      {R"({"image_url":"/etc/passwd","size":1})", true,
       "Template error: The image_url scheme is not allowed: '/etc/passwd'"},
      {R"({"image_url":5,"size":1})", false, "Template error: The image_url property must be a string"},
  };
  // A data: source is accepted in any letter case and needs no option. The option opens https;
  // file: and a bare path stay refused even when it is set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Doc d;
    // Takes effect although the context was set up earlier, because the context points at these
    // options.
    d.options.allow_remote_images = c.allow_remote;
    EXPECT_EQ(d.Fill(c.json), c.message);
    // The message is compared as a std::string because two char pointers would compare addresses,
    // not texts.
    if (std::string(c.message) == kNoException) EXPECT_NE(d.Image()->DataProvider(), nullptr);
  }

  // Buffer bytes are copied: the value may go first.
  Doc d;
  // The length of 10 passed below counts the first byte, "PNG" and "-bytes", 1 + 3 + 6, and leaves
  // out the terminating zero.
  const char bytes[] = "\x89PNG-bytes";
  {
    // The value lives only in this block, so the bytes read after it must come from the node's own
    // copy.
    WorkerVar value = WorkerVar::FromJson(StringRef(R"({"size":3})"));
    value.SetItem("_zel_image_buffer", WorkerVar::MakeArrayBuffer(StringRef(bytes, 10)));
    EXPECT_EQ(d.FillValue(value), kNoException);
  }
  const ImageBytes data = d.Image()->DataRecord();
  ASSERT_EQ(data.size, 10u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data), data.size), std::string(bytes, 10));
}

TEST(TemplateNodeTest, QrCodes) {
  struct Case {
    const char* level_json;
    Int32 level;  // -1: refused
  } levels[] = {
      {"", 2},       {R"("L")", 0}, {R"("M")", 1}, {R"("Q")", 2}, {R"("H")", 3}, {R"("h")", -1},
      {"2.9", 3},    {"3.5", -1},   {"-0.4", 0},   {R"("2")", -1}, {"1", 1},    {"true", -1},
  };
  // Numbers are rounded to the nearest level before the range check: 2.9 becomes 3, -0.4 becomes
  // 0, and 3.5 becomes 4, which is out of range. Letters must be upper case, and a digit inside a
  // string is not taken as a number.
  for (const Case& c : levels) {
    SCOPED_TRACE(c.level_json);
    const std::string json = std::string(R"({"qr_code":"hi","size":10)") +
                             (*c.level_json != 0 ? std::string(R"(,"error_correction_level":)") + c.level_json : "") +
                             "}";
    Doc d;
    const std::string message = d.Fill(json.c_str());
    if (c.level < 0) {
      EXPECT_EQ(message,
                "Template error: The error_correction_level property must be one of: 'L' or 0 (lowest error "
                "correction), 'M' or 1, 'Q' or 2, or 'H' or 3 (highest error correction).");
    } else {
      EXPECT_EQ(message, kNoException);
      // Fill only tells whether a level was accepted, so the level it stands for is read through
      // ReadEccLevel. The value is wrapped in an array and taken out again to get a single JSON
      // value.
      EXPECT_EQ(SimpleTemplateNode::ReadEccLevel(
                    WorkerVar::FromJson(StringRef(std::string("[") + (*c.level_json ? c.level_json : "0") + "]"))
                        .GetArrayItem(0)),
                *c.level_json ? c.level : 0);
    }
  }
  // The code fills the width of 100 and is scaled vertically to fit the height: 50 / 100 = 0.5 in
  // m_d, while m_a stays 1.
  Doc wide;
  EXPECT_EQ(wide.Fill(R"({"qr_code":"hi","width":100,"height":50})"), kNoException);
  ASSERT_NE(wide.Box()->Transformation(), nullptr);
  EXPECT_DOUBLE_EQ(wide.Box()->Transformation()->GetMatrix().m_d, 0.5);
  EXPECT_DOUBLE_EQ(wide.Box()->Transformation()->GetMatrix().m_a, 1.0);

  Doc empty;
  EXPECT_EQ(empty.Fill(R"({"qr_code":"","size":1})"), "Template error: The qr_code property must be non-empty");
  Doc number;
  EXPECT_EQ(number.Fill(R"({"qr_code":3,"size":1})"), "Template error: The qr_code property must be a string");
  Doc too_long;
  // 4000 bytes are more than a QR code can hold at any level, so the text must be refused with an
  // error of its own.
  const std::string long_json = R"({"qr_code":")" + std::string(4000, 'x') + R"(","size":1,"error_correction_level":"H"})";
  EXPECT_EQ(too_long.Fill(long_json.c_str()),
            "Template error: The qr_code text is too long for its error correction level");
}

TEST(TemplateNodeTest, MarkupAndTableDispatch) {
  struct Case {
    const char* json;
    const char* message;
    const char* paragraph;
  } cases[] = {
      {R"({"markdown":"**b**","html":"<i>i</i>"})", kNoException, "[?|*b*]"},
      {R"({"html":"<i>i</i> j"})", kNoException, "[?|/i/| j]"},
      {R"({"markdown":""})", kNoException, "[?]"},
      {R"({"html":"<p>p</p>"})", kNoException, "[?][p]"},
      {R"({"markdown":null})",
       "Template error: Markdown replacement value must be a string in the input JSON. Tag: 'tag'.", "[?]"},
      {R"({"html":3})", "Template error: HTML replacement value must be a string in the input JSON. Tag: 'tag'.",
       "[?]"},
      {R"({"table_cells":[[1]],"insert_rows":[]})",
       "Template error: Table cell directive outside of predefined table cell", "[?]"},
      {R"({"table_cells":[[1]],"html":"x"})", "Template error: Table cell directive outside of predefined table cell",
       "[?]"},
      {R"({"table_cells":1})", "Template error: Table cell directive input must be two-dimensional array", "[?]"},
      {R"({"insert_rows":[]})", "Template error: Insert rows directive outside of predefined table cell", "[?]"},
      {R"({"insert_rows":{}})", "Template error: Insert rows directive input must be two-dimensional array", "[?]"},
  };
  // In the expected strings brackets enclose a paragraph, bars separate its children, ? is the
  // template node, and *b* and /i/ are bold and italic text. Inline markup lands in the node's own
  // paragraph behind it, a <p> in a new paragraph after it. Markdown wins over html, and
  // table_cells wins over insert_rows and html. The two table directives check the shape of their
  // input first and only then whether the node is in a table cell.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Doc d;
    EXPECT_EQ(d.Fill(c.json), c.message);
    EXPECT_EQ(reader_test::Describe(*d.doc.GetCurrentSection(), *d.doc.GetStyleManager()), c.paragraph);
  }
  Doc d;
  // The node stays in the paragraph as the ? above, so it has to be hidden or its placeholder
  // would show next to the inserted text.
  d.Fill(R"({"markdown":"x"})");
  EXPECT_TRUE(d.Hidden());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
