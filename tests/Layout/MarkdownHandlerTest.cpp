/*
 * Parses short Markdown texts, walks each parsed tree and compares the calls made on the way with
 * an expected string. A Recorder appends one token per call to a single string, so a missing call,
 * an extra one or a wrong order shows up as a text difference. Events runs the whole path from
 * input to string with a fresh Recorder, so no case sees what an earlier one left.
 */
#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/Template/MarkdownHandler.h"
#include "tests/support/Thrown.h"

namespace zel {
namespace cmark {
namespace {

// Writes every event it gets as a short token; unsupported nodes give
// "?name".
class Recorder : public MarkdownHandler {
 public:
  using MarkdownHandler::MarkdownHandler;
  // Leaving such a node writes no token, and its children are still walked: "> q" gives
  // "?block_quote " and then "<p>q</p>".
  void UnhandledBranchItem() override { out += "?" + CurrentTypeName().ToStdString() + " "; }
  void UnhandledLeaf() override { out += "?" + CurrentTypeName().ToStdString() + " "; }
  void EnterParagraph() override { out += "<p>"; }
  void ExitParagraph() override { out += "</p>"; }
  // Only the entering call tells the kind of list, so both kinds end with the same "</list>".
  void EnterList(bool ordered) override { out += ordered ? "<ol>" : "<ul>"; }
  void ExitList() override { out += "</list>"; }
  void EnterItem() override { out += "<li>"; }
  void ExitItem() override { out += "</li>"; }
  void EnterHeading(Int32 level) override { out += "<h" + std::to_string(level) + ">"; }
  void ExitHeading() override { out += "</h>"; }
  void EnterEmphasis() override { out += "<em>"; }
  void ExitEmphasis() override { out += "</em>"; }
  void EnterStrong() override { out += "<strong>"; }
  void ExitStrong() override { out += "</strong>"; }
  void EnterStrikethrough() override { out += "<del>"; }
  void ExitStrikethrough() override { out += "</del>"; }
  void EnterLink() override { out += "<a " + CurrentUrl().ToStdString() + ">"; }
  void ExitLink() override { out += "</a>"; }
  void ThematicBreak() override { out += "<hr>"; }
  void TextLeaf(const StringRef& literal) override { out += literal.ToStdString(); }
  void InlineHtml(const StringRef& literal) override { out += "[" + literal.ToStdString() + "]"; }
  // Writes a backslash and an n, not a newline. Soft and hard breaks both arrive here: "a\nb  \nc"
  // gives the token twice.
  void LineBreak() override { out += "\\n"; }
  std::string out;
};

std::string Events(const std::string& md) {
  Recorder r{StringRef(md)};
  r.Walk();
  return r.out;
}

// Items of tight lists still report a paragraph inside them, and the start number of "5. a" does
// not show in the events.
TEST(MarkdownHandlerTest, DispatchesTheSupportedNodes) {
  struct Case {
    const char* markdown;
    const char* events;
  } cases[] = {
      {"a *b* **c** ~~d~~", "<p>a <em>b</em> <strong>c</strong> <del>d</del></p>"},
      {"# T\n\n### U", "<h1>T</h><h3>U</h>"},
      {"- a\n- b", "<ul><li><p>a</p></li><li><p>b</p></li></list>"},
      {"5. a", "<ol><li><p>a</p></li></list>"},
      {"[x](http://e.org/)", "<p><a http://e.org/>x</a></p>"},
      {"a\nb  \nc", "<p>a\\nb\\nc</p>"},
      {"---", "<hr>"},
      {"a <b>c</b>", "<p>a [<b>]c[</b>]</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(Events(c.markdown), c.events);
  }
}

// The expected literal is cut before each "b" because a hex escape takes in every hex digit after
// it, and b is one.
TEST(MarkdownHandlerTest, SmartPunctuation) {
  // Curly quotes, en and em dashes, one ellipsis character.
  EXPECT_EQ(Events("\"q\" a--b a---b ..."),
            "<p>\xE2\x80\x9Cq\xE2\x80\x9D a\xE2\x80\x93" "b a\xE2\x80\x94" "b \xE2\x80\xA6</p>");
}

// Text and inline HTML literals come from every place the parser makes
// them: views of the input, decoded entities and escapes, replaced NUL
// bytes, smart punctuation, text at the very end of the input.
TEST(MarkdownHandlerTest, LiteralsKeepTheirExactBytes) {
  // A std::string, since one input holds a NUL byte: read as a const char* it would end after "n".
  // Its length of 4 counts n, NUL, u and l.
  struct Case {
    std::string markdown;
    const char* events;
  } cases[] = {
      {"plain words", "<p>plain words</p>"},
      {"a &amp; b &#65;&#x42; &copy;", "<p>a & b AB \xC2\xA9</p>"},
      {"x\\*y\\_z", "<p>x*y_z</p>"},
      {std::string("n\0ul", 4), "<p>n\xEF\xBF\xBDul</p>"},
      {"\"q\" it's...", "<p>\xE2\x80\x9Cq\xE2\x80\x9D it\xE2\x80\x99s\xE2\x80\xA6</p>"},
      {"a <span title=\"t\">b</span> c", "<p>a [<span title=\"t\">]b[</span>] c</p>"},
      {"ends\n\nlast", "<p>ends</p><p>last</p>"},
      {"*\xC3\xA9t\xC3\xA9*", "<p><em>\xC3\xA9t\xC3\xA9</em></p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Events(c.markdown), c.events) << c.markdown;
}

TEST(MarkdownHandlerTest, OtherNodesReachTheUnhandledOperations) {
  struct Case {
    const char* markdown;
    const char* events;
  } cases[] = {
      {"> q", "?block_quote <p>q</p>"},
      {"```\ncode\n```", "?code_block "},
      {"`c`", "<p>?code </p>"},
      {"![i](x.png)", "<p>?image i</p>"},
      {"<div>\nx\n</div>", "?html_block "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(Events(c.markdown), c.events);
  }
  // rfind with position 0 can match only at the very start, so the table must be reported first;
  // the events of its rows and cells are left open.
  const std::string table = Events("| a | b |\n|---|---|\n| 1 | 2 |");
  EXPECT_EQ(table.rfind("?table ", 0), 0u) << table;
}

TEST(MarkdownHandlerTest, HostileNestingStaysBounded) {
  // 10^5 nested brackets and emphasis delimiters parse and walk.
  for (const std::string& unit : {std::string("["), std::string("*"), std::string("_a")}) {
    std::string md;
    for (int i = 0; i < 100000; ++i) md += unit;
    md += "x";
    EXPECT_NO_THROW(Events(md));
  }
  // One byte over the limit. The lambda never calls Walk, so the exception has to come from the
  // constructor.
  const std::string huge(MarkdownHandler::kMaxInputBytes + 1, 'a');
  EXPECT_EQ(testing_support::ThrownMessage([&] { Recorder r{StringRef(huge)}; }),
            "Template error: Markdown text is too large.");
}

}  // namespace
}  // namespace cmark
}  // namespace zel
