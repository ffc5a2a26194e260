/*
 * Runs small XML texts through XMLCallbackParser and compares the results as plain strings.
 * Recorder overrides the callbacks and appends a line for each event, Source wraps a string as the
 * input filter, and ErrorOf turns a thrown exception into one comparable line. A test feeds a text
 * through Parse, or through Reset and repeated ParseImpl calls, and then checks the event list,
 * the error line or the read position. Recorder does not empty its list, so a test that parses
 * twice has to clear it in between.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "XMLParserGen/XMLCallbackParser.h"

namespace zel {
namespace XML {
namespace {

// Makes the separator visible, so that a joined name reads urn:d|c in the expected lists.
std::string Show(StringRef s) {
  std::string out = s.ToStdString();
  for (char& c : out)
    if (c == XMLCallbackParser::kNamespaceSeparator) c = '|';
  return out;
}

// Records every event as one line of text.
class Recorder : public XMLCallbackParser {
 public:
  Recorder() : XMLCallbackParser(nullptr) {}
  void StartElement(StringRef ns, StringRef local, AttributeList attributes) override {
    std::string line = "<{" + Show(ns) + "}" + Show(local);
    for (const AttributeRecord& a : attributes)
      line += " {" + Show(a.ns) + "}" + Show(a.local) + "=" + Show(a.value);
    events.push_back(line);
  }
  // Unlike StartElement, this callback gets namespace and local name joined in one string: c in
  // urn:d is recorded as /urn:d|c, a name in no namespace as /x.
  void EndElement(StringRef name) override { events.push_back("/" + Show(name)); }
  void CharacterData(StringRef text) override { events.push_back("'" + Show(text)); }
  void StartNamespace(StringRef uri, StringRef prefix) override {
    events.push_back("ns " + Show(prefix) + "=" + Show(uri));
  }
  std::vector<std::string> events;
};

// The document text must outlive the parse.
Filters::Filter::Ptr Source(const std::string& text) {
  return std::make_unique<Filters::ExtBufInputFilter>(text.data(), text.size());
}

// The text is read during this call. A literal argument becomes a temporary that lives until the
// caller's full expression ends, which covers the parse.
std::string ErrorOf(Recorder& r, const std::string& text) {
  try {
    r.Parse(Source(text));
  } catch (const Common::Exception& e) {
    return std::string(e.GetCondition()) + "|" + e.GetFunction() + "|" + e.GetMessage();
  }
  return "no error";
}

TEST(XMLCallbackParserTest, SplitsNamesAndReportsDeclarationsFirst) {
  const std::string text =
      "<p:item xmlns:p=\"urn:x\" xmlns=\"urn:d\" a=\"1\" p:b=\"2\"><c>t</c></p:item>";
  Recorder r;
  EXPECT_TRUE(r.Parse(Source(text)));
  EXPECT_EQ(r.events, (std::vector<std::string>{
                          "ns p=urn:x",
                          "ns =urn:d",
                          // An unprefixed attribute stays in no namespace.
                          "<{urn:x}item {}a=1 {urn:x}b=2",
                          "<{urn:d}c",
                          "'t",
                          "/urn:d|c",
                          "/urn:x|item",
                      }));
}

TEST(XMLCallbackParserTest, ManyAttributesMoveToTheHeap) {
  std::string text = "<r";
  for (int i = 0; i < 40; ++i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  text += "/>";
  Recorder r;
  r.Parse(Source(text));
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_NE(r.events[0].find(" {}a39=39"), std::string::npos);
  EXPECT_NE(r.events[0].find(" {}a0=0 {}a1=1"), std::string::npos);
}

TEST(XMLCallbackParserTest, FailuresCarryFixedTexts) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"doctype", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", "false|ParseImpl|DOCTYPE is not allowed"},
      {"empty", "", "status != XML_STATUS_ERROR|ParseImpl|XML parse error: no element found"},
      {"mismatch", "<a><b></a>", "status != XML_STATUS_ERROR|ParseImpl|XML parse error: mismatched tag"},
      {"deep", std::string(), "p.m_depth < kMaxDepth|OnStart|XML nesting deeper than 256 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy that can grow: the deep case gets kMaxDepth + 1 start tags, so with a limit of 256
    // the 257th is refused.
    std::string text = c.text;
    if (std::string(c.name) == "deep")
      for (int i = 0; i <= XMLCallbackParser::kMaxDepth; ++i) text += "<a>";
    Recorder r;
    EXPECT_EQ(ErrorOf(r, text), c.error);
    if (std::string(c.name) == "doctype") {
      // The refusal comes before the first event, so no handler sees anything of such a document.
      EXPECT_TRUE(r.events.empty());
    }
  }
}

TEST(XMLCallbackParserTest, ParserIsReusableAfterCompletionAndAfterAnError) {
  Recorder r;
  EXPECT_EQ(ErrorOf(r, "<a><b></a>"), "status != XML_STATUS_ERROR|ParseImpl|XML parse error: mismatched tag");
  r.events.clear();
  const std::string ok = "<x/>";
  EXPECT_TRUE(r.Parse(Source(ok)));
  EXPECT_EQ(r.events, (std::vector<std::string>{"<{}x", "/x"}));
  // Nothing left to read: the next call completes at once.
  EXPECT_TRUE(r.ParseImpl(-1));
  r.events.clear();
  EXPECT_TRUE(r.Parse(Source(ok)));
  EXPECT_EQ(r.events.size(), 2u);
}

TEST(XMLCallbackParserTest, LimitIsTestedBetweenWholeChunks) {
  std::string text = "<r>";
  while (text.size() < 20000 - 4) text += 'x';
  text += "</r>";
  ASSERT_EQ(text.size(), 20000u);
  auto owned = std::make_unique<Filters::ExtBufInputFilter>(text.data(), text.size());
  // Reset takes ownership of the filter; this plain pointer is kept for Tell and holds only while
  // the parser keeps the source.
  Filters::ExtBufInputFilter* source = owned.get();
  Recorder r;
  r.Reset(std::move(owned));
  EXPECT_FALSE(r.ParseImpl(0));
  EXPECT_EQ(source->Tell(), 0);
  // A limit of 1 still takes a whole chunk: 8192, 16384, then the last 3616 bytes up to 20000. The
  // third call returns false too, because the end is noticed only by a read that finds nothing
  // more.
  const Int64 after[] = {8192, 16384, 20000};
  for (Int64 pos : after) {
    EXPECT_FALSE(r.ParseImpl(1));
    EXPECT_EQ(source->Tell(), pos);
  }
  EXPECT_TRUE(r.ParseImpl(1));  // reads the end of input; the source is gone now
  EXPECT_EQ(r.events.back(), "/r");
}

TEST(XMLCallbackParserTest, HandlerExceptionsPassOut) {
  struct Throwing : Recorder {
    // Throws instead of recording, so the list stops at the start of a.
    void CharacterData(StringRef) override { ZEL_THROW("stop here"); }
  };
  Throwing r;
  const std::string text = "<a>t</a>";
  try {
    r.Parse(Source(text));
    // FAIL returns from the test body by default, so the catch below does not take it for the
    // expected exception.
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "stop here");
  }
  EXPECT_EQ(r.events, (std::vector<std::string>{"<{}a"}));
}

}  // namespace
}  // namespace XML
}  // namespace zel
