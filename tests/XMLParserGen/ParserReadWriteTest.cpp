/*
 * Parses XML text into a Root, writes the tree back and compares the result with a full expected
 * string. Where the two strings of a case differ, the difference states a rule on what is dropped,
 * converted or renamed. Two tests feed the output to the reader again. The last test looks at what
 * the tree holds after a failed read.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "TestSchema.h"

namespace zel {
namespace XML {
namespace test_schema {
namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
const std::string kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::string ReadAndWrite(const std::string& xml, UInt8 default_ns = kTestNs) {
  Root root;
  Read(root, xml);
  return Write(root, default_ns);
}

TEST(ParserReadWriteTest, DocumentsWrittenBackAsExpected) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // A doc without any xmlns is still taken as the schema's element. Values are written in one
  // fixed form, so 0x10 comes out as 16 and On as 1. The attribute qual has to carry a prefix, so
  // the bare one is dropped just like the unlisted other.
  const Case cases[] = {
      {"empty top", "<doc/>", "<doc xmlns=\"urn:test\"/>"},
      {"white space between complex children is dropped",
       "<doc>\n  <note>x</note>\n  <item/>\n</doc>", "<doc xmlns=\"urn:test\"><note>x</note><item/></doc>"},
      {"typed attributes, unknown attribute dropped, empty string kept",
       "<doc xmlns=\"urn:test\" id=\"0x10\" flag=\"On\" name=\"\" other=\"z\" qual=\"unqualified\"/>",
       "<doc id=\"16\" flag=\"1\" name=\"\" xmlns=\"urn:test\"/>"},
      {"text value split by an entity",
       "<doc><note>a&amp;b</note></doc>", "<doc xmlns=\"urn:test\"><note>a&amp;b</note></doc>"},
      {"mixed content keeps text runs",
       "<doc><para>a<x k=\"1\">in</x>c</para></doc>",
       "<doc xmlns=\"urn:test\"><para>a<x k=\"1\">in</x>c</para></doc>"},
      {"listed name in a foreign namespace stays unknown",
       "<doc xmlns:f=\"urn:f\"><f:note>x</f:note><note>y</note></doc>",
       // Declarations go by identifier, so mc (2) comes first.
       "<doc xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
       "xmlns=\"urn:test\" xmlns:f=\"urn:f\" mc:Ignorable=\"f\"><f:note>x</f:note><note>y</note></doc>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAndWrite(c.in), kDecl + c.out);
  }
}

TEST(ParserReadWriteTest, UnknownElementsAndNamespacesRoundTrip) {
  // The input's default namespace is urn:d, but the output gives the default to urn:test. So b and
  // c need a prefix, and as urn:d came with none, u_ is generated.
  const std::string in =
      "<t:doc xmlns:t=\"urn:test\" xmlns:p=\"urn:p\" xmlns=\"urn:d\">"
      "<p:a p:k=\"1\" plain=\"&quot;&amp;\"><b/>text&lt;</p:a><c/></t:doc>";
  Root root;
  Read(root, in);
  const std::string out = Write(root, kTestNs);
  EXPECT_EQ(out, kDecl +
                     "<doc xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                     "xmlns=\"urn:test\" xmlns:p=\"urn:p\" xmlns:u_=\"urn:d\" mc:Ignorable=\"p u_\">"
                     "<p:a p:k=\"1\" plain=\"&quot;&amp;\"><u_:b/>text&lt;</p:a><u_:c/></doc>");
  // Written and read back, the tree is the same.
  Root again;
  Read(again, out);
  EXPECT_EQ(Dump(again.GetDocumentNode()), Dump(root.GetDocumentNode()));
  EXPECT_EQ(Write(again, kTestNs), out);
}

TEST(ParserReadWriteTest, PreserveSpaceIsInheritedAndRecordedOnce) {
  Root root;
  Read(root,
       "<doc><note xml:space=\"preserve\"> a </note><para xml:space=\"preserve\"><x> y </x> z </para></doc>");
  const ParserBranchBase* doc = root.GetTopElement();
  const Note* note = static_cast<const Note*>(doc->GetChild(0));
  EXPECT_TRUE(note->PreservesSpace());
  EXPECT_EQ(note->m_value.View(), StringRef(" a "));
  const ParserBranchBase* x = doc->GetChild(1)->GetChild(0);
  EXPECT_TRUE(x->PreservesSpace());  // inherited from para
  const std::string out = Write(root, kTestNs);
  // Para has no field for xml:space, so the setting is written on its child x, while note writes
  // it from its own field.
  EXPECT_EQ(out, kDecl +
                     "<doc xmlns=\"urn:test\"><note xml:space=\"preserve\"> a </note><para>"
                     "<x xml:space=\"preserve\"> y </x> z </para></doc>");
  Root again;
  // XML forbids the same attribute twice on one element, so a second xml:space on note or x would
  // make this read fail.
  EXPECT_NO_THROW(Read(again, out));
}

TEST(ParserReadWriteTest, WordprocessingTextIsNormalised) {
  // Elements of that namespace are unknown here; their text runs show the rule.
  auto texts = [&](const std::string& body) {
    Root root;
    Read(root, "<doc><para><w:r xmlns:w=\"" + kW + "\">" + body + "</w:r></para></doc>");
    const ParserBranchBase* r = root.GetTopElement()->GetChild(0)->GetChild(0);
    std::string s;
    for (Int32 i = 0; i < r->GetChildCount(); ++i) {
      const ParserBranchBase* c = r->GetChild(i);
      s += c->GetTypeID() == kTypeInnerText ? "[" + static_cast<const InnerText*>(c)->GetText().ToStdString() + "]"
                                            : "<>";
    }
    return s;
  };
  // White space is cut only at the two ends of the element's content. Before the child x the
  // trailing space and line feed stay as two spaces, and after it the leading spaces stay; an
  // inner tab becomes a space.
  EXPECT_EQ(texts("  a\tb \n<w:x/>"), "[a b  ]<>");
  EXPECT_EQ(texts("  a\tb \n"), "[a b]");
  EXPECT_EQ(texts("<w:x/>  a\r\n"), "<>[  a]");
}

TEST(ParserReadWriteTest, OrderedElementsAreWrittenInModelOrder) {
  Root root;
  Read(root, "<doc><box><item v=\"1\"/><note>n</note><u/><item v=\"2\"/></box></doc>");
  // The model places note ahead of item, so note moves in front of the first item although it was
  // read second. The unknown u has no place in the model and stays between the items.
  EXPECT_EQ(Write(root, kTestNs),
            kDecl + "<doc xmlns=\"urn:test\"><box><note>n</note><item v=\"0001\"/><u/><item v=\"0002\"/></box></doc>");
}

TEST(ParserReadWriteTest, ReadErrorsKeepWhatWasPlaced) {
  Root root;
  try {
    Read(root, "<doc><note>x</note><item></doc>");
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "XML parse error: mismatched tag");
  }
  // The unclosed item counts too: it was placed at its start tag, before the error was found.
  EXPECT_EQ(root.GetTopElement()->GetChildCount(), 2);
  Root doctype;
  EXPECT_THROW(Read(doctype, "<!DOCTYPE doc><doc/>"), Common::Exception);
  EXPECT_EQ(doctype.GetTopElement(), nullptr);
}

}  // namespace
}  // namespace test_schema
}  // namespace XML
}  // namespace zel
