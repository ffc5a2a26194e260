/*
 * Tests the pull parser: how far each Advance call runs, what it leaves in the parser's public
 * state, and what reaches the handlers between two stops. Input turns a literal string into the
 * reader a parser needs, RecordingParser logs the handler calls as short lines, and ErrorOf drives
 * a parser until it finishes or throws. Most cases call Advance once to stop at the root, then set
 * m_target_depth to 1 to walk the root's children. A negative target makes Advance run through
 * without stopping.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Expat/XMLParser.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace XML {
namespace {

// Holds the input chain and records every handler call as a line.
struct Input {
  // The members are built in declaration order, and each one uses the one before it, so text,
  // filter and reader must stay declared in this order.
  explicit Input(const std::string& xml) : text(xml), filter(text.data(), text.size()), reader(filter) {}
  std::string text;
  Filters::ExtBufInputFilter filter;
  Filters::FilterReader reader;
};

// Line formats: a start tag is "<name k=v", an end tag "/name", and text has an opening quote
// only, as in "'t".
class RecordingParser : public XMLParser {
 public:
  RecordingParser(Filters::FilterReader& r, bool report_text) : XMLParser(r, report_text) {}
  void StartElement(const char* name, const char** attributes) override {
    std::string line = std::string("<") + name;
    // The attributes are a flat list of name and value pointers ended by a null, hence the step of
    // two.
    for (const char** a = attributes; *a; a += 2) line += std::string(" ") + a[0] + "=" + a[1];
    events.push_back(line);
  }
  void EndElement(const char* name) override { events.push_back(std::string("/") + name); }
  void CharacterData(const char* text, UInt32 length) override {
    // The text comes with a length, since Expat does not end it with a null.
    events.push_back("'" + std::string(text, length));
  }
  std::vector<std::string> events;
};

// Joins condition, function and message with bars, so one comparison shows both what was thrown
// and where. Events recorded before the throw stay in the parser for the caller to check.
std::string ErrorOf(XMLParser& p) {
  try {
    while (p.Advance()) {
    }
  } catch (const Common::Exception& e) {
    return std::string(e.GetCondition()) + "|" + e.GetFunction() + "|" + e.GetMessage();
  }
  return "no error";
}

// At each end: whether the element was one empty-element tag. An element
// with text, also one expanded from an entity, never is.
TEST(XMLParserTest, EmptyElementTagsAreToldApartAtTheirEnd) {
  class EndRecorder : public XMLParser {
   public:
    explicit EndRecorder(Filters::FilterReader& r) : XMLParser(r, false) {}
    // The question is asked inside the end handler, while the parser still knows which tag is
    // closing.
    void EndElement(const char* name) override { ends += std::string(name) + (InEmptyElementTag() ? "/ " : " "); }
    std::string ends;
  };
  // The entity expands to an element with text, so d must come out without a slash, while j, an
  // empty tag nested in i, gets one.
  Input in("<!DOCTYPE r [<!ENTITY e \"<d>y</d>\">]>"
           "<r><a/><b></b><c>x</c><g k=\"1\" />&e;<i><j/></i></r>");
  EndRecorder p(in.reader);
  p.ParseToEnd();
  EXPECT_EQ(p.ends, "a/ b c g/ d j/ i r ");
}

TEST(XMLParserTest, StopsAtRootThenRunsToEndAtDepthZero) {
  Input in("<r a=\"1\" b=\"x\"><c/>t</r>");
  RecordingParser p(in.reader, false);
  ASSERT_TRUE(p.Advance());
  EXPECT_EQ(p.m_element_name, "r");
  ASSERT_NE(p.mp_attributes, nullptr);
  EXPECT_STREQ(p.mp_attributes[0], "a");
  EXPECT_STREQ(p.mp_attributes[3], "x");
  EXPECT_EQ(p.mp_attributes[4], nullptr);
  // The stop depth counts the elements around the stopping one, so it is 0 for the root, while
  // m_depth already includes the root itself.
  EXPECT_EQ(p.m_stop_depth, 0);
  EXPECT_EQ(p.m_depth, 1);
  // The handler of the stopping event has already run.
  EXPECT_EQ(p.events, (std::vector<std::string>{"<r a=1 b=x"}));

  // The target is still 0, so c and the text, both at level 1, go to the handlers without a stop
  // and the call runs to the end.
  EXPECT_FALSE(p.Advance());
  EXPECT_TRUE(p.m_done);
  EXPECT_EQ(p.events, (std::vector<std::string>{"<r a=1 b=x", "<c", "/c", "'t", "/r"}));
  // Once the document is finished further calls keep answering false.
  EXPECT_FALSE(p.Advance());
  EXPECT_TRUE(p.m_done);
}

TEST(XMLParserTest, PullWalkStepsIntoChildren) {
  Input in("<a><b></b><c>t</c><d/></a>");
  XMLParser p(in.reader, false);
  ASSERT_TRUE(p.Advance());
  EXPECT_EQ(p.m_element_name, "a");
  EXPECT_EQ(p.m_depth, 1);
  EXPECT_EQ(p.m_stop_depth, 0);
  // With target 1 the next calls stop at the direct children of the root.
  p.m_target_depth = 1;
  ASSERT_TRUE(p.Advance());
  EXPECT_EQ(p.m_element_name, "b");
  EXPECT_EQ(p.m_depth, 2);
  EXPECT_EQ(p.m_stop_depth, 1);
  ASSERT_TRUE(p.Advance());
  EXPECT_EQ(p.m_element_name, "c");
  // An empty-element tag has already closed when the stop is seen.
  ASSERT_TRUE(p.Advance());
  EXPECT_EQ(p.m_element_name, "d");
  EXPECT_EQ(p.m_depth, 1);
  // m_depth is 2 at the stops on b and c but 1 here, so a caller that needs the level of a stop
  // has to read m_stop_depth.
  EXPECT_EQ(p.m_stop_depth, 1);
  EXPECT_FALSE(p.Advance());
  EXPECT_TRUE(p.m_done);
  EXPECT_EQ(p.m_depth, 0);
  p.m_target_depth = 0;
  EXPECT_FALSE(p.Advance());
  EXPECT_TRUE(p.m_done);
}

TEST(XMLParserTest, ReportTextStopsOncePerPieceAtTheTargetLevelOnly) {
  // "deep" lies at level 2, below the target of 1, so it makes no stop and never shows up in
  // m_text.
  Input in("<r>one<k>deep</k>two</r>");
  RecordingParser p(in.reader, true);
  ASSERT_TRUE(p.Advance());
  p.m_target_depth = 1;
  std::vector<std::string> stops;
  while (p.Advance()) stops.push_back(p.m_element_name + ":" + p.m_text);
  // Text stops keep the element name of the last element stop.
  EXPECT_EQ(stops, (std::vector<std::string>{"r:one", "k:one", "k:two"}));
  EXPECT_EQ(p.m_text, "");  // emptied by the end tag that ends the walk
}

TEST(XMLParserTest, SkippedElementContentPassesThroughHandlers) {
  Input in("<r><a><x/><y/></a><b/></r>");
  RecordingParser p(in.reader, false);
  ASSERT_TRUE(p.Advance());
  p.m_target_depth = 1;
  ASSERT_TRUE(p.Advance());
  EXPECT_EQ(p.m_element_name, "a");
  ASSERT_TRUE(p.Advance());
  EXPECT_EQ(p.m_element_name, "b");
  // The second Advance returned at a; the third ran x, y and the end of a through the handlers
  // before it stopped at b.
  EXPECT_EQ(p.events, (std::vector<std::string>{"<r", "<a", "<x", "/x", "<y", "/y", "/a", "<b", "/b"}));
}

TEST(XMLParserTest, ParseToEndDeliversEverythingAndIgnoresNegativeTarget) {
  Input in("<r><a/>x</r>");
  RecordingParser p(in.reader, false);
  p.m_target_depth = -1;
  // With a negative target ParseToEnd returns before reading anything, unlike Advance. The input
  // is still whole, so the second call delivers all of it.
  p.ParseToEnd();
  EXPECT_TRUE(p.events.empty());
  p.m_target_depth = 0;
  p.ParseToEnd();
  EXPECT_EQ(p.events, (std::vector<std::string>{"<r", "<a", "/a", "'x", "/r"}));

  // A target deeper than the document still ends without an error.
  Input deep("<r><a/></r>");
  RecordingParser q(deep.reader, false);
  q.m_target_depth = 3;
  q.ParseToEnd();
  EXPECT_EQ(q.events.size(), 4u);
}

TEST(XMLParserTest, NamespacedNamesJoinUriAndLocalName) {
  Input in("<p:item xmlns:p=\"urn:x\" p:k=\"v\" plain=\"w\"/>");
  XMLParser p(in.reader, false);
  ASSERT_TRUE(p.Advance());
  EXPECT_EQ(p.m_element_name, "urn:x@item");
  std::vector<std::string> attrs;
  for (const char** a = p.mp_attributes; *a; a += 2) attrs.push_back(std::string(a[0]) + "=" + a[1]);
  // An attribute without a prefix gets no URI, and the xmlns declaration is not listed as an
  // attribute.
  EXPECT_EQ(attrs, (std::vector<std::string>{"urn:x@k=v", "plain=w"}));
}

TEST(XMLParserTest, MalformedInputThrowsAfterEarlierEvents) {
  struct Case {
    const char* xml;
    size_t events_before;
  };
  const Case cases[] = {
      {"", 0},
      {"<a><b></a>", 2},
      {"<a>", 1},
      {"<a/><b/>", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    Input in(c.xml);
    RecordingParser p(in.reader, false);
    p.m_target_depth = -5;  // never stop: every event goes to the handlers
    EXPECT_EQ(ErrorOf(p), "false|Advance|XML Parsing error");
    // Events delivered before the error stand. In "<a/><b/>" the first root gives its start and
    // end, and the second root fails before its start is reported.
    EXPECT_EQ(p.events.size(), c.events_before);
  }
}

TEST(XMLParserTest, LongInputIsReadInChunksAcrossStops) {
  std::string xml = "<r>";
  // Each tag takes 9 characters plus the digits of its number, which makes 37,897 bytes with the
  // root tags.
  for (int i = 0; i < 3000; ++i) xml += "<e n=\"" + std::to_string(i) + "\"/>";
  xml += "</r>";
  Input in(xml);
  XMLParser p(in.reader, false);
  ASSERT_TRUE(p.Advance());
  p.m_target_depth = 1;
  int count = 0;
  while (p.Advance()) {
    // The running number shows that no element is lost, repeated or cut where one chunk ends and
    // the next begins.
    ASSERT_STREQ(p.mp_attributes[1], std::to_string(count).c_str());
    ++count;
  }
  EXPECT_EQ(count, 3000);
}

TEST(XMLParserTest, HandlerExceptionsPassOutOfAdvance) {
  struct Throwing : XMLParser {
    using XMLParser::XMLParser;
    void EndElement(const char*) override { ZEL_THROW("handler %s", "failed"); }
  };
  Input in("<r><a/></r>");
  Throwing p(in.reader, false);
  p.m_target_depth = -1;
  // The function part is EndElement, not Advance: the handler's own exception arrives unchanged
  // instead of as a parsing error.
  EXPECT_EQ(ErrorOf(p), "false|EndElement|handler failed");
}

TEST(XMLParserTest, HostileInputIsBounded) {
  // Nesting beyond the limit.
  std::string deep;
  // The loop includes kMaxDepth itself, so it opens 257 elements, one more than the limit of 256.
  for (int i = 0; i <= XMLParser::kMaxDepth; ++i) deep += "<a>";
  Input nested(deep);
  XMLParser p(nested.reader, false);
  p.m_target_depth = -1;
  EXPECT_EQ(ErrorOf(p), "p.m_depth < kMaxDepth|OnStart|XML nesting deeper than 256 elements");

  // Exponential entity expansion is stopped by Expat's amplification limit.
  std::string bomb = "<!DOCTYPE r [<!ENTITY e0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
  for (int i = 1; i < 12; ++i) {
    std::string prev = "&e" + std::to_string(i - 1) + ";";
    std::string body;
    for (int k = 0; k < 10; ++k) body += prev;
    // Each entity holds ten references to the one before it, so e11 would expand to 10^11 copies
    // of e0.
    bomb += "<!ENTITY e" + std::to_string(i) + " \"" + body + "\">";
  }
  bomb += "]><r>&e11;</r>";
  Input laughs(bomb);
  RecordingParser q(laughs.reader, false);
  q.m_target_depth = -1;
  EXPECT_EQ(ErrorOf(q), "false|Advance|XML Parsing error");

  // External entities are never fetched: the reference is skipped.
  Input external("<!DOCTYPE r [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]><r>&ext;</r>");
  RecordingParser x(external.reader, false);
  x.m_target_depth = -1;
  ErrorOf(x);
  for (const std::string& e : x.events) EXPECT_EQ(e.find("root"), std::string::npos) << e;
}

}  // namespace
}  // namespace XML
}  // namespace zel
