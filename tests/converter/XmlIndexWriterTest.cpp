// The XML wrapper document: its exact text for documents with and without
// information entries and outlines, from the page and thumbnail tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/StdFile.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "converter/ConverterState.h"
#include "converter/XmlIndexWriter.h"
#include "converter/XmlText.h"
#include "PageTestUtil.h"
#include "support/TempDir.h"
#include "support/TestDocs.h"

using namespace zel;
using namespace zel::dravik;
using testing_support::MakeDoc;
using testing_support::TempDir;

namespace {

// Opens the file at path in read mode. The new SDFDoc goes straight into a counted pointer, so
// callers hold the PDFDoc by value and free nothing themselves.
PDF::PDFDoc OpenDoc(const std::string& path) {
  Filters::Filter::Ptr input = std::make_unique<Filters::StdFile>(path, Filters::StdFile::e_read_mode, 4096);
  return PDF::PDFDoc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(input)));
}

// A three-page document whose outline has three levels under one item and
// a second top-level item; the pages are objects 100 to 102.
std::string OutlineDoc() {
  // The listed objects are numbered from 10: the outline root, then Top (11), Second (12), Third
  // (13) and A&B (14). Each item covers one case. Top points at page 1, which gets recorded.
  // Second points at page 3, which does not, so it has a goto but no href. Third has a URI action
  // and A&B no target, so neither has a goto. The number given as Author comes out as an empty
  // element, and octal 351 in the title is byte E9, written as &#xE9;.
  return MakeDoc(3, "<< /Title (T <&> \"q\" \\351) /Author 5 /Producer (maker) >>", "/Outlines 10 0 R",
                 {"<< /Type /Outlines /First 11 0 R /Last 14 0 R /Count 2 >>",
                  "<< /Title (Top) /Parent 10 0 R /Next 14 0 R /First 12 0 R /Last 12 0 R /Count 2"
                  " /Dest [100 0 R /Fit] >>",
                  "<< /Title (Second) /Parent 11 0 R /First 13 0 R /Last 13 0 R /Count -1"
                  " /A << /S /GoTo /D [102 0 R /Fit] >> >>",
                  "<< /Title (Third) /Parent 12 0 R /A << /S /URI /URI (http://example.org/) >> >>",
                  "<< /Title (A&B) /Parent 10 0 R /Prev 11 0 R >>"});
}

}  // namespace

// Compares the whole file, so a change in indentation, element order or escaping fails here as
// well as a wrong value.
TEST(XmlIndexWriter, WholeDocumentText) {
  struct Case {
    const char* what;
    std::string pdf;
    bool svgz;
    std::string expected;  // after the generator comment
  } cases[] = {
      {"information, thumbnails and nested outlines", OutlineDoc(), false,
       "<doc name=\"r&amp;p\" ext=\"svg\">\n"
       " <info>\n"
       "  <title>T &lt;&amp;&gt; &quot;q&quot; &#xE9;</title>\n"
       "  <author></author>\n"
       "  <subject></subject>\n"
       "  <keywords></keywords>\n"
       "  <creator></creator>\n"
       "  <producer>maker</producer>\n"
       " </info>\n"
       " <pages>\n"
       "  <page id=\"1\" href=\"r%26p_1.svg\" width=\"612.0000\" height=\"792.0000\">\n"
       "   <thumb href=\"r%26p_1_thumb.jpg\"/>\n"
       "  </page>\n"
       "  <page id=\"2\" href=\"r%26p_2.svg\" width=\"300.5000\" height=\"200.0000\">\n"
       "  </page>\n"
       " </pages>\n"
       " <bookmarks>\n"
       "  <bookmark title=\"Top\" open=\"true\" goto=\"1\" href=\"r%26p_1.svg\">\n"
       "   <bookmark title=\"Second\" open=\"false\" goto=\"3\">\n"
       "    <bookmark title=\"Third\" open=\"false\"/>\n"
       "   </bookmark>\n"
       "  </bookmark>\n"
       "  <bookmark title=\"A&amp;B\" open=\"false\"/>\n"
       " </bookmarks>\n"
       "</doc>\n"},
      {"no information dictionary, no outlines, no thumbnails", MakeDoc(2), true,
       "<doc name=\"r&amp;p\" ext=\"svgz\">\n"
       " <info>\n"
       "  <title></title>\n"
       "  <author></author>\n"
       "  <subject></subject>\n"
       "  <keywords></keywords>\n"
       "  <creator></creator>\n"
       "  <producer></producer>\n"
       " </info>\n"
       " <pages>\n"
       "  <page id=\"1\" href=\"r%26p_1.svgz\" width=\"612.0000\" height=\"792.0000\">\n"
       "  </page>\n"
       "  <page id=\"2\" href=\"r%26p_2.svgz\" width=\"300.5000\" height=\"200.0000\">\n"
       "  </page>\n"
       " </pages>\n"
       " <bookmarks>\n"
       " </bookmarks>\n"
       "</doc>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // dir is declared before doc, so doc is destroyed first and never outlives the folder its file
    // was written to.
    TempDir dir;
    PDF::PDFDoc doc = OpenDoc(dir.Write("in.pdf", c.pdf));
    ConverterState state;
    state.m_svgz = c.svgz;
    // The ampersand in the name shows both escapings: the doc element has it as &amp; while the
    // page links carry %26, and the index file itself keeps the plain character.
    state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("r&p"));
    const std::string ext = c.svgz ? ".svgz" : ".svg";
    // The tables hold names as the writers put them into URLs.
    state.RecordPage(2, "r%26p_2" + ext, 300.5, 200);
    // Page 2 is recorded before page 1, yet the expected text lists page 1 first: the order
    // follows page numbers, not the order of recording.
    state.RecordPage(1, "r%26p_1" + ext, 612, 792);
    // Only page 1 gets a thumbnail, so page 2 shows the form without a thumb element. The
    // thumbnail's size does not appear in the index.
    if (!c.svgz) state.RecordThumbnail(1, "r%26p_1_thumb.jpg", 310, 400);

    const std::string path = WriteXmlIndex(state, doc);
    EXPECT_EQ(path, dir.File("r&p.xml"));
    const std::string xml = TempDir::Read(path);
    // The version text is read at run time, so a new version number needs no change to the
    // expected strings.
    const std::string head = std::string("<?xml version=\"1.0\"?>\n<!-- Vornial Morlex Generated! Version: ") +
                             Common::GetVersionText() + " -->\n";
    EXPECT_EQ(xml.substr(0, head.size()), head);
    // substr throws when its start lies past the end. Taking the smaller value turns a file
    // shorter than the head into a failed comparison instead of an exception.
    EXPECT_EQ(xml.substr(std::min(head.size(), xml.size())), c.expected);
  }
}

namespace {

struct WrapperRun {
  std::string xml;
  std::vector<std::string> messages;
};

// user must point to a vector of strings. push_back makes a std::string from the text, so the
// message stays valid after the call returns.
void Collect(const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }

// The wrapper of a document with pages 1 and 2 recorded as written.
WrapperRun WriteWrapper(const std::string& pdf) {
  TempDir dir;
  PDF::PDFDoc doc = OpenDoc(dir.Write("in.pdf", pdf));
  ConverterState state;
  WrapperRun run;
  // Set before the output is named and the index written, so that messages from those steps are
  // collected too.
  state.SetMessageFunction(Collect, &run.messages);
  state.SetOutput(dir.Path(), std::string("w"));
  state.RecordPage(1, "w_1.svg", 612, 792);
  state.RecordPage(2, "w_2.svg", 612, 792);
  run.xml = TempDir::Read(WriteXmlIndex(state, doc));
  return run;
}

}  // namespace

TEST(XmlIndexWriter, ZeroCharactersInInformationAreDroppedAlone) {
  struct Case {
    const char* what;
    // The value is a complete PDF string, literal or hex, pasted in as the Subject entry. Zeros
    // have to be dropped after decoding, not byte by byte: FEFF 0100 004E has two zero bytes side
    // by side, but they belong to U+0100 and N, and both characters must survive.
    const char* value;
    const char* text;
  } cases[] = {
      {"PDFDocEncoding", "(a\\000b\\000)", "ab"},
      {"leading zero", "(\\000x)", "x"},
      {"zeros only", "(\\000\\000)", ""},
      {"UTF-16BE", "<FEFF004100000042>", "AB"},
      {"UTF-16LE", "<FFFE410000004200>", "AB"},
      {"UTF-16 zero bytes inside characters stay", "<FEFF0100004E>", "&#x0100;N"},
      {"UTF-8", "<EFBBBF4100C3A9>", "A&#xE9;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WrapperRun run = WriteWrapper(MakeDoc(2, std::string("<< /Subject ") + c.value + " >>"));
    EXPECT_NE(run.xml.find(std::string("  <subject>") + c.text + "</subject>\n"), std::string::npos) << run.xml;
    // Dropping zero characters is silent; it does not count as an error.
    EXPECT_TRUE(run.messages.empty());
  }
}

// The damage stays local, but its extent differs. A bad string in the information dictionary
// empties all of its entries, even the readable author, while the bookmarks are still written. A
// bad child title loses that child only: Top remains, still open because of its Count, and its
// sibling After follows.
TEST(XmlIndexWriter, UnreadableEntriesAreLeftOutOneByOne) {
  struct Case {
    const char* what;
    std::string pdf;
    std::vector<std::string> present;  // lines the wrapper still holds
    std::vector<std::string> absent;
  } cases[] = {
      {"information dictionary with a bad hex string",
       MakeDoc(2, "<< /Title <41 4G> /Author (me) >>", "/Outlines 10 0 R",
               {"<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>",
                "<< /Title (Only) /Parent 10 0 R /Dest [101 0 R /Fit] >>"}),
       {"  <title></title>\n", "  <author></author>\n", "  <page id=\"2\" href=\"w_2.svg\"",
        "  <bookmark title=\"Only\" open=\"false\" goto=\"2\" href=\"w_2.svg\"/>\n"},
       {}},
      {"bookmark child with a bad title",
       MakeDoc(2, "<< /Title (Kept) >>", "/Outlines 10 0 R",
               {"<< /Type /Outlines /First 11 0 R /Last 13 0 R /Count 2 >>",
                "<< /Title (Top) /Parent 10 0 R /Next 13 0 R /First 12 0 R /Last 12 0 R /Count 1 >>",
                "<< /Title <5X> /Parent 11 0 R >>", "<< /Title (After) /Parent 10 0 R /Prev 11 0 R >>"}),
       {"  <title>Kept</title>\n", "  <bookmark title=\"Top\" open=\"true\"/>\n",
        "  <bookmark title=\"After\" open=\"false\"/>\n"},
       {"5X"}},
      {"first bookmark unreadable",
       MakeDoc(2, "<< /Title (Kept) >>", "/Outlines 10 0 R",
               {"<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>", "<< /Title <ZZ> /Parent 10 0 R >>"}),
       {"  <title>Kept</title>\n", " <bookmarks>\n </bookmarks>\n"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WrapperRun run = WriteWrapper(c.pdf);
    for (const std::string& line : c.present) EXPECT_NE(run.xml.find(line), std::string::npos) << line << run.xml;
    for (const std::string& text : c.absent) EXPECT_EQ(run.xml.find(text), std::string::npos) << text;
    EXPECT_NE(run.xml.find("</doc>\n"), std::string::npos);
    // Without this check a run that reported nothing would pass the loop below without testing
    // anything.
    ASSERT_FALSE(run.messages.empty());
    // rfind with position 0 matches only at the start, so this is a prefix test.
    for (const std::string& m : run.messages) EXPECT_EQ(m.rfind("Error: Bad String (", 0), 0u) << m;
  }
}

// An entry longer than an XML reader takes as one text or value is cut
// after its last whole character that fits, and the cut is reported.
TEST(XmlIndexWriter, OverlongTextsAreCutToOneXmlValue) {
  // Every character is written as an 8-byte reference: 10.4 MB of text.
  std::string ideographs = "<FEFF";
  for (int i = 0; i < 1300000; ++i) ideographs += "4E00";
  ideographs += ">";
  // The same long string serves as information title and as bookmark title, so the limit is tested
  // on element text and on an attribute value.
  const WrapperRun run = WriteWrapper(MakeDoc(2, "<< /Title " + ideographs + " >>", "/Outlines 10 0 R",
                                              {"<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>",
                                               "<< /Title " + ideographs + " /Parent 10 0 R >>"}));
  if (dravik::test::HaveXmllint()) {
    EXPECT_TRUE(dravik::test::XmllintReads(run.xml));
  }
  const std::size_t title = run.xml.find("<title>") + 7;
  const std::string text = run.xml.substr(title, run.xml.find("</title>") - title);
  // Dividing and multiplying by 8 rounds the limit down to whole references: a limit of 20 bytes
  // would leave 16, two characters.
  EXPECT_EQ(text.size(), kMaxXmlValueBytes / 8 * 8);
  EXPECT_EQ(text.compare(text.size() - 8, 8, "&#x4E00;"), 0);
  const std::size_t bookmark = run.xml.find("<bookmark title=\"") + 17;
  // The attribute value ends at the next double quote, so the distance to it is the length of the
  // cut title.
  EXPECT_EQ(run.xml.find('"', bookmark) - bookmark, kMaxXmlValueBytes / 8 * 8);
  // One message for each cut text, the information entry first because it is written before the
  // bookmarks.
  ASSERT_EQ(run.messages.size(), 2u);
  EXPECT_EQ(run.messages[0], "Error: The document information entry title of w is cut to " +
                                 std::to_string(kMaxXmlValueBytes) + " bytes in the XML index");
  EXPECT_EQ(run.messages[1].rfind("Error: A bookmark title of w is cut", 0), 0u) << run.messages[1];
}

// An outline nested deeper than kMaxBookmarkDepth keeps its items down to
// that depth, so XML readers (which stop at 256 levels) take the index;
// what is left out is reported once.
TEST(XmlIndexWriter, DeepOutlinesAreCutAtTheBookmarkDepth) {
  constexpr int kItems = 80;  // objects 11 to 90, below the pages' 100
  std::vector<std::string> objects = {"<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>"};
  // Item k is object 11 + k, its parent object 10 + k and its only child object 12 + k. Item 0 is
  // object 11 under the root, object 10; item 79 is object 90 and has no child.
  for (int k = 0; k < kItems; ++k) {
    std::string item = "<< /Title (level " + std::to_string(k) + ") /Parent " + std::to_string(10 + k) + " 0 R";
    if (k + 1 < kItems) item += " /First " + std::to_string(12 + k) + " 0 R /Last " + std::to_string(12 + k) + " 0 R /Count 1";
    objects.push_back(item + " >>");
  }
  const WrapperRun run = WriteWrapper(MakeDoc(2, "", "/Outlines 10 0 R", objects));
  if (dravik::test::HaveXmllint()) {
    EXPECT_TRUE(dravik::test::XmllintReads(run.xml));
  }
  std::size_t items = 0;
  // The space after the name keeps the enclosing bookmarks element out of the count.
  for (std::size_t at = run.xml.find("<bookmark "); at != std::string::npos; at = run.xml.find("<bookmark ", at + 1))
    ++items;
  // The top item has depth 0, so depths 0 to kMaxBookmarkDepth give one item more than the
  // constant. kItems must stay above that sum, or nothing would be cut.
  EXPECT_EQ(items, static_cast<std::size_t>(kMaxBookmarkDepth) + 1);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0], "Error: Bookmarks nested deeper than " + std::to_string(kMaxBookmarkDepth) +
                                 " levels in w are left out of the XML index");
}
