/*
 * Feeds short HTML strings to HTMLTokenizer and checks the handler calls it makes. Recorder
 * appends each call to one string in the order it arrives, so a missing, extra or misplaced event
 * fails the same comparison. Tokens wraps one complete run, and the table tests compare its result
 * with hand-written event strings. Tag name lookup is tested on its own, and attribute lookup
 * through a handler that searches the tag record while the callback is running.
 */
#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/Template/HTMLTokenizer.h"

namespace zel {
namespace Layout {
namespace {

// Every event as one line: "<kind attr=value ...>", "</kind>", "<kind/>",
// "T:text", "S:space" and "E@pos:message".
class Recorder : public HTMLHandler {
 public:
  void StartElement(const HTMLTagRecord& tag) override { out += "<" + Tag(tag) + ">"; }
  void EndElement(const HTMLTagRecord& tag) override { out += "</" + Tag(tag) + ">"; }
  void VoidElement(const HTMLTagRecord& tag) override { out += "<" + Tag(tag) + "/>"; }
  void Text(const StringRef& text) override { out += "T:" + text.ToStdString() + "|"; }
  void Space(const StringRef& space) override { out += "S:" + space.ToStdString() + "|"; }
  // Positions are byte offsets from zero: `<p =v>` reports 3, the '='. An error at the end of
  // input reports the length, as `x<` does with 2.
  void ParseError(UInt32 position, const StringRef& message) override {
    out += "E@" + std::to_string(position) + ":" + message.ToStdString() + "|";
  }
  std::string out;

 private:
  static std::string Tag(const HTMLTagRecord& tag) {
    // The kind is printed as its number, so the expected strings depend on the values in HTMLTag:
    // `<b>` gives "<5>" and `<h1>` gives "<14>". Renumbering the kinds breaks the tables below
    // even if the tokenizer still works.
    std::string s = std::to_string(tag.kind);
    for (UInt32 i = 0; i < tag.count; ++i) {
      s += " " + tag.attributes[i].name.ToStdString();
      // Keeps an attribute without a value apart from one whose value is empty: `checked` prints
      // as "checked", while `a=` with nothing after it prints as "a=".
      if (!tag.attributes[i].no_value) s += "=" + tag.attributes[i].value.ToStdString();
    }
    return s;
  }
};

// `whole` sets the last two constructor flags together. With true, white space arrives as Space
// events or is dropped; with false it stays inside the text, so `<b> a b </b>` gives "T: a b |".
std::string Tokens(const char* html, bool whole = true) {
  Recorder r;
  HTMLTokenizer t(r, StringRef(html), true, whole, whole);
  t.Run();
  return r.out;
}

TEST(HTMLTokenizerTest, TagKindsByNameInAnyAsciiCase) {
  struct Case {
    const char* name;
    Int32 kind;
  } cases[] = {
      {"p", HTMLTag::kP},   {"A", HTMLTag::kA},   {"br", HTMLTag::kBr}, {"hR", HTMLTag::kHr},
      {"b", HTMLTag::kB},   {"STRONG", HTMLTag::kStrong}, {"em", HTMLTag::kEm}, {"I", HTMLTag::kI},
      {"u", HTMLTag::kU},   {"Ins", HTMLTag::kIns}, {"ol", HTMLTag::kOl}, {"UL", HTMLTag::kUl},
      {"li", HTMLTag::kLi}, {"h1", HTMLTag::kH1}, {"H2", HTMLTag::kH2}, {"h3", HTMLTag::kH3},
      {"h4", HTMLTag::kH4}, {"h5", HTMLTag::kH5}, {"h6", HTMLTag::kH6}, {"SpAn", HTMLTag::kSpan},
      // Near misses and other names are unlisted.
      {"", HTMLTag::kUnlisted},       {"h0", HTMLTag::kUnlisted},     {"h7", HTMLTag::kUnlisted},
      {"hh", HTMLTag::kUnlisted},     {"h", HTMLTag::kUnlisted},      {"x", HTMLTag::kUnlisted},
      {"spa", HTMLTag::kUnlisted},    {"spans", HTMLTag::kUnlisted},  {"stron", HTMLTag::kUnlisted},
      {"strongs", HTMLTag::kUnlisted}, {"in", HTMLTag::kUnlisted},    {"lis", HTMLTag::kUnlisted},
      {"div", HTMLTag::kUnlisted},    {"body", HTMLTag::kUnlisted},   {"paragraph", HTMLTag::kUnlisted},
      {"\xC3\x9F", HTMLTag::kUnlisted},
  };
  // These names are plain C strings. The check after the loop passes a length of 2 instead, which
  // makes the zero byte part of the name.
  for (const Case& c : cases) EXPECT_EQ(LookupHTMLTagKind(StringRef(c.name)), c.kind) << c.name;
  // The whole name counts, a zero byte too.
  EXPECT_EQ(LookupHTMLTagKind(StringRef("b\0", 2)), HTMLTag::kUnlisted);
}

TEST(HTMLTokenizerTest, EventsOfTheSubset) {
  // An error comes before the event of the tag it belongs to. The self-closing error is placed
  // just past the '>', so `<p/>` reports 4 and `</b />` reports 6. A void tag makes a VoidElement
  // call even when written as an end tag, as `</br>` shows.
  struct Case {
    const char* html;
    const char* events;
  } cases[] = {
      {"a <b>bold</b> word", "T:a|S: |<5>T:bold|</5>S: |T:word|"},
      {"  <p>  x  </p>  ", "<1>T:x|</1>"},
      // White space waits for what follows: a start or void tag takes it
      // along, an end tag drops it.
      {"a <br>b", "T:a|S: |<3/>T:b|"},
      {"<b>a </b>b", "<5>T:a|</5>T:b|"},
      {"a \n<i>b", "T:a|S: \n|<8>T:b|"},
      {"<br><br/></br>", "<3/><3/>E@13:Void element end tag.|<3/>"},
      {"<p/>", "E@4:Self-closing non-void element|<1/>"},
      {"<foo/>x", "<0/>T:x|"},
      {"<H1 Style=\"color:red\">t</h1>", "<14 Style=color:red>T:t|</14>"},
      {"<a href=x.html title='a b' checked>", "<2 href=x.html title=a b checked>"},
      {"<a href=\"&amp;&lt;\">", "<2 href=&<>"},
      {"<!-- a > b -->x", "T:x|"},
      {"<!DOCTYPE html>x", "T:x|"},
      {"<!-- never closed", ""},
      {"x<", "T:x|E@2:Invalid opening tag|<0>"},
      {"< b", "<0 b>"},
      {"<p =v>", "E@3:Invalid attribute name.|<1 =v>"},
      {"<p \"q\">", "E@3:Invalid attribute name.|<1>T:\"q\">|"},
      {"<p a=\"open", "E@6:Unclosed quoted attribute value.|<1 a=open>"},
      {"<p a= >", "E@6:Empty unquoted attribute value.|<1 a=>"},
      {"</b x>", "E@4:End tag contains extra characters.|</5 x>"},
      {"</b />", "E@4:End tag contains extra characters.|E@6:Self-closing non-void element|<5/>"},
      {"</foo/>", "E@5:End tag contains extra characters.|<0/>"},
      {"&amp; &lt &eacute;", "T:&|S: |T:<|S: |T:\xC3\xA9|"},
      {"&hearts &x", "E@7:Character named reference doesn't have semicolon terminator.|T:&hearts|S: |T:&x|"},
      {"<SPAN>a</sPaN>", "<20>T:a|</20>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(Tokens(c.html), c.events);
  }
}

TEST(HTMLTokenizerTest, AttributesAreFoundByNameInAnyAsciiCase) {
  struct Finder : HTMLHandler {
    std::string found;
    void StartElement(const HTMLTagRecord& tag) override {
      // The search runs inside the callback and copies the values out, so nothing of the tag
      // record is used after StartElement returns.
      for (const char* name : {"href", "HrEf", "title", "src"}) {
        const HTMLAttribute* a = tag.Find(StringRef(name));
        // A null result prints as "-", which keeps a missing attribute apart from one with an
        // empty value.
        found += std::string(name) + "=" + (a != nullptr ? a->value.ToStdString() : "-") + " ";
      }
    }
    void EndElement(const HTMLTagRecord&) override {}
    void VoidElement(const HTMLTagRecord&) override {}
    void Text(const StringRef&) override {}
    void Space(const StringRef&) override {}
    void ParseError(UInt32, const StringRef&) override {}
  } finder;
  HTMLTokenizer t(finder, StringRef("<a HREF=x title=t href=y>"), true, true, true);
  t.Run();
  // The first of two names that differ only in case wins.
  EXPECT_EQ(finder.found, "href=x HrEf=x title=t src=- ");
}

TEST(HTMLTokenizerTest, InlineFragmentsKeepTheirSpaces) {
  // Inline HTML of Markdown: no splitting at white space, nothing deferred.
  EXPECT_EQ(Tokens("<b> a b </b>", false), "<5>T: a b |</5>");
  EXPECT_EQ(Tokens("<br>", false), "<3/>");
}

TEST(HTMLTokenizerTest, ManyUnclosedTagsReadInLinearTime) {
  std::string html;
  for (int i = 0; i < 100000; ++i) html += "<b>";
  Recorder r;
  HTMLTokenizer t(r, StringRef(html), true, true, true);
  t.Run();
  // Each `<b>` prints as the three bytes "<5>", so 100,000 tags give 300,000 bytes. The exact size
  // also shows that no end tags are made up for elements still open at the end of the input.
  EXPECT_EQ(r.out.size(), 100000u * 3);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
