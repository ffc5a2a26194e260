/*
 * Runs small pieces of HTML and Markdown through InsertMarkup and compares the resulting flow
 * document with a compact text form. A Doc fixture supplies the target paragraph and the path to
 * the insertion run, and its Insert catches what is thrown, collects the warnings and returns the
 * text from Describe. In that text brackets enclose a paragraph, bars separate runs, and signs
 * around a run show its style or link target. Styles that Describe leaves out, such as sizes and
 * colours, are read from the runs themselves. Cases build a fresh Doc because an insertion changes
 * the document, the warnings and the message.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Template/MarkupWriter.h"
#include "tests/Layout/ReaderTestSupport.h"
#include "tests/support/Thrown.h"

namespace zel {
namespace Layout {
namespace {

using reader_test::Describe;
using Template::InsertMarkup;
using testing_support::kNoException;
using testing_support::ThrownMessage;

// A document whose section holds one paragraph with the text "x" and an
// empty insertion run after it.
struct Doc {
  // The path is pushed from the outside in: section at index 0, paragraph at 1, insertion run at
  // 2. Tests rely on this order when they fetch the run with At(2) or Back(). The insertion run
  // stays empty here, so it shows up as the part after the bar in "[x|]".
  Doc() {
    SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
    p->AppendDefaultStyledRun(nullptr)->SetText("x");
    SimpleTextRun* run = p->AppendDefaultStyledRun(nullptr);
    path.Push(doc.GetCurrentSection());
    path.Push(p);
    path.Push(run);
  }
  // Returns the document's description even when the insertion threw, so a caller has to look at
  // message to tell success from failure. The message is replaced on each call, while the warnings
  // pile up over the life of the Doc.
  std::string Insert(const std::string& text, Int32 kind) {
    Template::TemplateOptions options;
    // Joins the arguments with slashes as text/code/line/source/category. The source holds slashes
    // too, so the expected warnings are compared as whole strings and not split again.
    options.warnings = [this](const StringRef& t, Int32 code, Int32 line, const char* source, Int32 category) {
      warnings.push_back(t.ToStdString() + "/" + std::to_string(code) + "/" + std::to_string(line) + "/" + source +
                         "/" + std::to_string(category));
    };
    // options and text are handed over by pointer or reference and live in this call, which is
    // enough because the insertion runs to its end inside the lambda. Without an exception the
    // message equals kNoException.
    message = ThrownMessage([&] { InsertMarkup(StringRef(text), kind, nullptr, path, &options); });
    return Describe(*doc.GetCurrentSection(), *doc.GetStyleManager());
  }
  // The path holds pointers to elements made through doc. Members are destroyed in reverse order,
  // so declaring doc first lets it outlive the path.
  SimpleFlowDocument doc;
  ElementPath path;
  std::vector<std::string> warnings;
  std::string message;
};

// The first plain or styled text goes into the insertion run: "a <b>bold</b> word" gives "[x|a
// |*bold*| word]", and a leading bold span gives "[x|*s*]". A link starts a run of its own, which
// leaves the insertion run empty and gives the double bar in "[x||<". A closed paragraph stands
// after the old one, hence "[x|][one][two]". Refused link targets keep their text as an ordinary
// run.
TEST(HTMLReaderTest, InsertsParagraphsRunsAndLinks) {
  struct Case {
    const char* html;
    const char* document;
  } cases[] = {
      {"a <b>bold</b> word", "[x|a |*bold*| word]"},
      {"<p>one</p><p>two</p>", "[x|][one][two]"},
      {"<p>one</p><p>t<b>b</b> <i>i</i></p><p>u</p>", "[x|][one][t|*b*| |/i/][u]"},
      {"  a  \n b  ", "[x|a b]"},
      {"a<br>b<br/>c", "[x|a\nb\nc]"},
      // A break after a closed paragraph is content of what follows, as
      // text would be; under a link it is part of the link.
      {"<p>a</p><br>b", "[x|][a][\nb]"},
      {"<p>a</p><br>", "[x|][a][\n]"},
      {"a<hr><br>b", "[x|a][#|][\nb]"},
      {"<a href=\"http://e.org\">l<br>m</a>", "[x||<http://e.org:l>|<http://e.org:\n>|<http://e.org:m>]"},
      {"a<i>b<b>c</b></i>d", "[x|a|/b/|*/c/*|d]"},
      {"<a href=\"http://e.org\">l<b>m</b></a>n", "[x||<http://e.org:l>|<http://e.org:*m*>|n]"},
      {"<a>plain</a>", "[x|plain]"},
      {"<a href=\"javascript:alert(1)\">j</a>", "[x|j]"},
      {"<a href=\"file:///etc/passwd\">f</a>", "[x|f]"},
      {"a<hr>b", "[x|a][#|][b]"},
      {"<h1>a<hr>b</h1>", "[x|][a][#|][b]"},
      {"<p>a</p>tail", "[x|][a][tail]"},
      {"<span style=\"font-weight:bold\">s</span>", "[x|*s*]"},
      {"<foo>u</bar>", "[x|u]"},
      {"&lt;&amp;", "[x|<&]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    // Created inside the loop so that text from one case cannot show up in the description of the
    // next.
    Doc d;
    EXPECT_EQ(d.Insert(c.html, Template::kMarkupHtml), c.document);
    EXPECT_EQ(d.message, kNoException);
  }
}

// Web and mail links only, their scheme in any ASCII case; a prefix cut
// short, another scheme or anything before the scheme is refused.
TEST(HTMLReaderTest, LinkTargetsKeepWebAndMailSchemesOnly) {
  struct Case {
    // A std::string and not a C string, because one case has a zero byte in its middle: the eight
    // bytes of "http", the zero, ":" and "//".
    std::string target;
    bool allowed;
  } cases[] = {
      {"http://e.org", true},      {"https://e.org/p?q", true}, {"mailto:a@e.org", true},
      {"HTTP://E.ORG", true},      {"HtTpS://e", true},         {"MAILTO:", true},
      {"https://", true},          {"http:/", false},           {"https:", false},
      {"", false},                 {"ftp://e.org", false},      {"javascript:x", false},
      {" http://e.org", false},    {"httpx://e", false},        {"file:///etc/passwd", false},
      {std::string("http\0://", 8), false},
  };
  // The size is passed along with the data so that the zero byte reaches the check as part of the
  // target instead of ending it.
  for (const Case& c : cases)
    EXPECT_EQ(Template::IsAllowedLinkTarget(StringRef(c.target.data(), static_cast<UInt32>(c.target.size()))),
              c.allowed)
        << c.target;
}

// The runs of the section's paragraphs with the values element styles
// set: text, then "b" bold, "i" italic, the size and the colours in hex.
std::string RunStyles(SimpleFlowDocument& doc) {
  // Walks the direct children of the section and then of each paragraph. A plain run has no flag
  // letters, so its values begin with the space, as in "x: 11 FF000000 00000000", while a bold one
  // reads "b:b 11 FF000000 00000000".
  std::string out;
  for (iContentElement* e = doc.GetCurrentSection()->FirstChild(); e != nullptr; e = e->Next()) {
    auto* p = dynamic_cast<SimpleParagraph*>(e);
    if (p == nullptr) continue;
    for (iContentElement* c = p->FirstChild(); c != nullptr; c = c->Next()) {
      auto* run = dynamic_cast<SimpleTextRun*>(c);
      // Empty runs are left out, so an insertion run that received no text does not appear in the
      // expected strings.
      if (run == nullptr || run->Text().empty()) continue;
      const iTextStyle* s = run->TextStyle();
      char values[96];
      std::snprintf(values, sizeof values, "%s%s %g %08X %08X", s->GetBold() ? "b" : "", s->GetItalic() ? "i" : "",
                    s->GetFontSize(), s->GetColor().argb, s->GetTextBackgroundColor());
      out += run->Text().ToStdString() + ":" + values + "; ";
    }
  }
  return out;
}

// In the last case "g" takes green from the paragraph, "h" adds 20 pt and keeps the green, and "i"
// adds italic to both. "j" is back at 11 pt but still green, and "k" in the next paragraph is
// black again.
TEST(HTMLReaderTest, ElementStylesEndWithTheirElements) {
  // Each element's style is its parent's with its own changes, and the
  // parent's comes back when it ends, whatever elements came before.
  struct Case {
    const char* html;
    const char* runs;
  } cases[] = {
      {"<span style=\"background-color:#ff0000; font-size:20pt\">a</span><b>b</b>c",
       "x: 11 FF000000 00000000; a: 20 FF000000 FFFF0000; b:b 11 FF000000 00000000; c: 11 FF000000 00000000; "},
      {"<b>x<i>y</i>z</b>w",
       "x: 11 FF000000 00000000; x:b 11 FF000000 00000000; y:bi 11 FF000000 00000000; z:b 11 FF000000 00000000; "
       "w: 11 FF000000 00000000; "},
      {"<p style=\"color:#00ff00\">g<span style=\"font-size:20pt\">h<i>i</i></span>j</p><p>k<b>l</b></p>",
       "x: 11 FF000000 00000000; g: 11 FF00FF00 00000000; h: 20 FF00FF00 00000000; i:i 20 FF00FF00 00000000; "
       "j: 11 FF00FF00 00000000; k: 11 FF000000 00000000; l:b 11 FF000000 00000000; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    Doc d;
    d.Insert(c.html, Template::kMarkupHtml);
    // A fatal check ends the whole test at the first case that throws, since the styles of a
    // half-written document would tell nothing.
    ASSERT_EQ(d.message, kNoException);
    EXPECT_EQ(RunStyles(d.doc), c.runs);
  }
}

// Text already behind the insertion point follows what the markup writes:
// across a rule, which stands in its own paragraph, after a link run, and
// into a list item or a paragraph started for text.
TEST(HTMLReaderTest, TextBehindTheInsertionPointFollowsWhatTheMarkupWrites) {
  // The tail joins the last run when that run is plain text at the end of a new paragraph or item,
  // as in "[btail]" and "[itail]". After a link it keeps a run of its own, so the link does not
  // swallow it.
  struct Case {
    const char* markup;
    Int32 kind;
    const char* document;
  } cases[] = {
      {"a<hr>b", Template::kMarkupHtml, "[x|a][#|][btail]"},
      {"<a href=\"http://e.org\">l</a>", Template::kMarkupHtml, "[x||<http://e.org:l>|tail]"},
      {"a<a href=\"http://e.org\">l</a>b", Template::kMarkupHtml, "[x|a|<http://e.org:l>|b|tail]"},
      {"<p>p</p><a href=\"http://e.org\">l</a>", Template::kMarkupHtml, "[x|][p][|<http://e.org:l>|tail]"},
      {"<ul><li>i</li></ul>", Template::kMarkupHtml, "[x|][itail]"},
      {"[l](https://e.org) m", Template::kMarkupMarkdown, "[x||<https://e.org:l>| m|tail]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    Doc d;
    // Index 2 is the insertion run pushed last by Doc, which is what makes the unchecked cast
    // valid. The text has to be set before Insert, as it plays the part of what already stood
    // behind the insertion point.
    static_cast<SimpleTextRun*>(d.path.At(2))->SetText("tail");
    EXPECT_EQ(d.Insert(c.markup, c.kind), c.document);
    EXPECT_EQ(d.message, kNoException);
  }
}

// Labels are gathered in document order from the paragraphs that are list items, so the paragraph
// holding "x" adds none.
TEST(HTMLReaderTest, ListsReadIntoAFlowDocumentGetNumberedItems) {
  Doc d;
  d.Insert("<ol><li>a</li><li>b</li></ol><ul><li>c</li></ul>", Template::kMarkupHtml);
  ASSERT_EQ(d.message, kNoException);
  std::vector<std::string> labels;
  for (iContentElement* e = d.doc.GetCurrentSection()->FirstChild(); e != nullptr; e = e->Next())
    if (auto* p = dynamic_cast<SimpleParagraph*>(e); p != nullptr && p->IsListItem())
      labels.push_back(p->ListItem()->LabelText().ToStdString());
  // Has to be fatal, because the lines below index the vector and would read past its end if an
  // item were lost.
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0], "1.");
  EXPECT_EQ(labels[1], "2.");
  // The third item belongs to the unordered list. Its exact label is left open; it just must not
  // carry on the numbering of the ordered list before it.
  EXPECT_NE(labels[2], "3.");
  // A rule inside an item stands in a paragraph of its own that is no item.
  Doc r;
  r.Insert("<ol><li>a<hr>b</li><li>c</li></ol>", Template::kMarkupHtml);
  ASSERT_EQ(r.message, kNoException);
  std::vector<std::string> items;
  for (iContentElement* e = r.doc.GetCurrentSection()->FirstChild(); e != nullptr; e = e->Next())
    if (auto* p = dynamic_cast<SimpleParagraph*>(e); p != nullptr && p->IsListItem())
      items.push_back(p->ListItem()->LabelText().ToStdString());
  // Comparing the whole vector checks the number of items as well as their labels: the rule must
  // neither add a labelled paragraph nor use up a number, so the second label is "2." and not
  // "3.".
  EXPECT_EQ(items, (std::vector<std::string>{"1.", "2."}));
}

// A "<" that is followed by no complete tag counts as an unclosed tag, even in "a < b" or at the
// very end of the text. A closing tag must match the innermost open element, so "</b>" with
// nothing open is a mismatch.
TEST(HTMLReaderTest, TagErrorsThrowAndWarningsAreReported) {
  struct Case {
    const char* html;
    const char* message;
  } cases[] = {
      {"<b>x</i>", "Template error: Mismatched HTML tags."},
      {"</b>", "Template error: Mismatched HTML tags."},
      {"<b>never closed", "Template error: Unclosed HTML tag."},
      {"a < b", "Template error: Unclosed HTML tag."},
      {"text<", "Template error: Unclosed HTML tag."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    Doc d;
    d.Insert(c.html, Template::kMarkupHtml);
    EXPECT_EQ(d.message, c.message);
  }
  // These two slips are reported through the callback, in the order in which they occur in the
  // text.
  Doc d;
  d.Insert("<p/>a</br>", Template::kMarkupHtml);
  EXPECT_EQ(d.warnings, (std::vector<std::string>{
                            "HTML parse error: Self-closing non-void element/1/333/Layout/FlowDocument/Template/"
                            "MarkupWriter/3",
                            "HTML parse error: Void element end tag./1/333/Layout/FlowDocument/Template/MarkupWriter/3",
                        }));
}

TEST(HTMLReaderTest, AListStartThatIsNoNumberIsReportedOnlyWhereTheListHasALevel) {
  const std::string warning =
      "HTML parse error: List numbering start attribute is not a number/1/333/Layout/FlowDocument/Template/MarkupWriter/3";
  // Lists nested past the levels of a list style get no level.
  std::string open, close;
  // Opens as many lists as there are levels, so the list placed between open and close in the last
  // case is one too deep. Its bad start value therefore gives no warning, while the same list at
  // the top gives one.
  for (Int32 i = 0; i < Template::HTMLToLayout::kListLevels; ++i) {
    open += "<ol>";
    close += "</ol>";
  }
  struct Case {
    std::string html;
    std::size_t warnings;
  } cases[] = {
      {"<ol start=\"x\"><li>a</li></ol>", 1},
      {"<ol start=\"7\"><li>a</li></ol>", 0},
      {open + "<ol start=\"x\"><li>a</li></ol>" + close, 0},
  };
  for (const Case& c : cases) {
    Doc d;
    d.Insert(c.html, Template::kMarkupHtml);
    EXPECT_EQ(d.message, kNoException) << c.html;
    // Builds a vector with the expected number of copies of the one warning, so a count of 0 means
    // that no warning at all may arrive.
    EXPECT_EQ(d.warnings, std::vector<std::string>(c.warnings, warning)) << c.html;
  }
}

// None of the 100000 elements is closed, yet the expected message is the one about depth and not
// the one about an unclosed tag. The limit must therefore stop the reading before the end of the
// input is judged.
TEST(HTMLReaderTest, HostileNestingIsBounded) {
  std::string html;
  for (int i = 0; i < 100000; ++i) html += "<b>";
  Doc d;
  d.Insert(html, Template::kMarkupHtml);
  EXPECT_EQ(d.message, "Template error: HTML elements nested too deeply.");
}

// Links are blue, HTML links underlined too, also with an empty target
// (whose text stays plain); after a Markdown link the colour is the base
// style's again. A heading level without a style of its own takes the
// nearest lower level's, and without any the base style.
TEST(HTMLReaderTest, LinksAndHeadingsTakeTheirStyles) {
  struct Case {
    const char* text;
    Int32 kind;
    bool heading1;  // the document has a "Heading1" style of 20 pt
    bool sizes;     // runs by font size, else by colour, underline and target
    const char* runs;
  } cases[] = {
      {"<a href=\"\">e</a>f", Template::kMarkupHtml, false, false, "e: FF0000FF u2 -; f: FFFF0000 u0 -; "},
      {"<a href=\"http://e.org\">l</a>m", Template::kMarkupHtml, false, false,
       "l: FF0000FF u2 http://e.org; m: FFFF0000 u0 -; "},
      {"a[l](http://e.org) t", Template::kMarkupMarkdown, false, false,
       "a: FFFF0000 u0 -; l: FF0000FF u0 http://e.org;  t: FFFF0000 u0 -; "},
      {"<h3>h</h3>", Template::kMarkupHtml, true, true, "h: 20 pt; "},
      {"<h3>h</h3>", Template::kMarkupHtml, false, true, "h: 11 pt; "},
      {"# h", Template::kMarkupMarkdown, true, true, "h: 20 pt; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Doc d;
    iStyleManager& styles = *d.doc.GetStyleManager();
    if (c.heading1) {
      // The style has to exist before the insertion, which looks for it while writing the heading.
      // With it "<h3>" falls back to 20 pt from level 1; without it the heading stays at 11 pt.
      const StyleHandle h = styles.GetOrCreateNamedParagraphStyle(StringRef("Heading1"));
      styles.GetParagraphStyle(h.index)->SetFontSize(20);
    }
    // The insertion run is red, and so the base style is.
    auto* insertion = dynamic_cast<SimpleTextRun*>(d.path.Back());
    // Gives the insertion run a style entry of its own, made from its current values, so that the
    // red set on the next line is tied to this run. Red is easy to tell from the default black
    // when the base style should return after a link.
    insertion->TextStyleLink() = styles.CreateTextStyleFrom(*insertion->TextStyle());
    styles.GetTextStyle(insertion->TextStyleLink().index)->SetColor(TextColor{0xFFFF0000u, false});
    d.Insert(c.text, c.kind);
    ASSERT_EQ(d.message, kNoException);
    std::string runs;
    for (iContentElement* e = d.doc.GetCurrentSection()->FirstChild(); e != nullptr; e = e->Next()) {
      auto* p = dynamic_cast<SimpleParagraph*>(e);
      // A child that is no paragraph yields a null start, so the inner loop is skipped for it.
      for (iContentElement* r = p != nullptr ? p->FirstChild() : nullptr; r != nullptr; r = r->Next()) {
        auto* run = dynamic_cast<SimpleTextRun*>(r);
        // Drops the fixture's own text by its value, so a case here cannot use "x" as the text of
        // a run it wants to see.
        if (run == nullptr || run->Text().empty() || run->Text() == StringRef("x")) continue;
        const iTextStyle* s = run->TextStyle();
        char values[96];
        // An empty target is printed as "-", which makes the link with an empty href visible as
        // blue and underlined but without a target. The buffer cuts longer output off, so targets
        // in the cases have to stay short.
        if (c.sizes)
          std::snprintf(values, sizeof values, "%g pt", s->GetFontSize());
        else
          std::snprintf(values, sizeof values, "%08X u%d %s", s->GetColor().argb, s->GetUnderlineStyle(),
                        run->LinkTarget().empty() ? "-" : run->LinkTarget().ToStdString().c_str());
        runs += run->Text().ToStdString() + ": " + values + "; ";
      }
    }
    EXPECT_EQ(runs, c.runs);
  }
}

// Line breaks differ from HTML: a single newline in Markdown stays a break, as do two trailing
// spaces or a backslash, whereas HTML folds it into a space. Straight quotes come out as curly
// ones and three dots as one ellipsis, written here as UTF-8 bytes. Inline HTML and the refusal of
// link targets work as in the HTML cases.
TEST(MarkdownReaderTest, InsertsThroughTheSameWriter) {
  struct Case {
    const char* markdown;
    const char* document;
  } cases[] = {
      {"one", "[x|one]"},
      {"one\n\ntwo", "[x|one][two]"},
      {"a *b* **c** ~~d~~", "[x|a |/b/| |*c*| |~d~]"},
      {"a\nb", "[x|a\nb]"},
      {"a  \nb\n\nc\\\nd", "[x|a\nb][c\nd]"},
      {"[l  \nm](https://e.org)", "[x||<https://e.org:l>|<https://e.org:\n>|<https://e.org:m>]"},
      {"\"q\" ...", "[x|\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\xA6]"},
      {"[l](https://e.org) t", "[x||<https://e.org:l>| t]"},
      {"[l](ftp://e.org)", "[x|l]"},
      {"a <b>c</b> d", "[x|a |*c*| d]"},
      {"a\n\n---\n\nb", "[x|a][#|][b]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    Doc d;
    EXPECT_EQ(d.Insert(c.markdown, Template::kMarkupMarkdown), c.document);
    EXPECT_EQ(d.message, kNoException);
  }
}

// The message names the kind of node that has no counterpart in the writer. The last case differs:
// inline HTML is allowed, but its tags must still balance by the end.
TEST(MarkdownReaderTest, UnsupportedNodesThrow) {
  struct Case {
    const char* markdown;
    const char* message;
  } cases[] = {
      {"> q", "Template error: Unsupported markdown feature: block_quote."},
      {"```\nc\n```", "Template error: Unsupported markdown feature: code_block."},
      {"`c`", "Template error: Unsupported markdown feature: code."},
      {"![i](x.png)", "Template error: Unsupported markdown feature: image."},
      {"<div>\nx\n</div>", "Template error: Unsupported markdown feature: html_block."},
      {"| a |\n|---|\n| 1 |", "Template error: Unsupported markdown feature: table."},
      {"a <b>c", "Template error: Unclosed HTML tag."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    Doc d;
    d.Insert(c.markdown, Template::kMarkupMarkdown);
    EXPECT_EQ(d.message, c.message);
  }
}

// Neither the brackets nor the emphasis marks are ever closed, so the input is plain text in the
// end and must be accepted. Just the absence of an exception is checked, not the text written.
TEST(MarkdownReaderTest, HostileBracketsAreBounded) {
  std::string md;
  for (int i = 0; i < 100000; ++i) md += "[*";
  Doc d;
  d.Insert(md, Template::kMarkupMarkdown);
  EXPECT_EQ(d.message, kNoException);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
