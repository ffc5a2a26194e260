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
#include "support/TempDir.h"
#include "support/TestDocs.h"

using namespace zel;
using namespace zel::dravik;
using testing_support::MakeDoc;
using testing_support::TempDir;

namespace {

PDF::PDFDoc OpenDoc(const std::string& path) {
  Filters::Filter::Ptr input = std::make_unique<Filters::StdFile>(path, Filters::StdFile::e_read_mode, 4096);
  return PDF::PDFDoc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(input)));
}

// A three-page document whose outline has three levels under one item and
// a second top-level item; the pages are objects 100 to 102.
std::string OutlineDoc() {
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
    TempDir dir;
    PDF::PDFDoc doc = OpenDoc(dir.Write("in.pdf", c.pdf));
    ConverterState state;
    state.m_svgz = c.svgz;
    state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("r&p"));
    const std::string ext = c.svgz ? ".svgz" : ".svg";
    // The tables hold names as the writers put them into URLs.
    state.RecordPage(2, "r%26p_2" + ext, 300.5, 200);
    state.RecordPage(1, "r%26p_1" + ext, 612, 792);
    if (!c.svgz) state.RecordThumbnail(1, "r%26p_1_thumb.jpg", 310, 400);

    const std::string path = WriteXmlIndex(state, doc);
    EXPECT_EQ(path, dir.File("r&p.xml"));
    const std::string xml = TempDir::Read(path);
    const std::string head = std::string("<?xml version=\"1.0\"?>\n<!-- Vornial Morlex Generated! Version: ") +
                             Common::GetVersionText() + " -->\n";
    EXPECT_EQ(xml.substr(0, head.size()), head);
    EXPECT_EQ(xml.substr(std::min(head.size(), xml.size())), c.expected);
  }
}
