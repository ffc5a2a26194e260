/*
 * Runs small scripts of XmlWriter calls and compares the exact bytes that come out. Output is the
 * shared path: the script writes through an XmlWriter into a FilterWriter, which feeds a
 * MemoryFilter whose content becomes the returned string. One test is a table of scripts with
 * their expected text; the other copies a reader's bytes into a child element under different
 * flags. Since whole strings are compared, a change of spacing, attribute order or escaping fails
 * a case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XMLElementWriter.h"

namespace zel {
namespace Filters {
namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The inner block ends the XmlWriter before the flush, and the flush comes before the buffer is
// read. In another order, bytes still held by the writer could be missing from the result.
std::string Output(bool no_declaration, bool indent, const std::function<void(XmlWriter&)>& body) {
  MemoryFilter out(64, false);
  FilterWriter w(out);
  {
    XmlWriter x(w, no_declaration, indent);
    body(x);
  }
  w.Flush();
  return std::string(reinterpret_cast<const char*>(out.GetBufferStart()), out.Count());
}

TEST(XmlWriterTest, ElementsAttributesAndText) {
  struct Case {
    const char* name;
    bool no_declaration;
    bool indent;
    std::function<void(XmlWriter&)> body;
    std::string expected;
  };
  const Case cases[] = {
      {"empty element", false, false, [](XmlWriter& x) { x.BeginChild("a"); x.EndChild(); }, kDecl + "<a />"},
      {"attributes last added first", true, false,
       [](XmlWriter& x) {
         // Attributes are added before the element exists: they are held and go to the next one
         // begun, newest first, so y precedes x.
         x.AddAttribute("x", "1");
         x.AddAttribute("y", "2");
         x.BeginChild("e").EndChild();
       },
       "<e y=\"2\" x=\"1\" />"},
      {"attribute value escaping", true, false,
       [](XmlWriter& x) {
         x.AddAttribute("v", "\"&<\t");
         x.BeginChild("e");
         x.EndChild();
       },
       "<e v=\"&quot;&amp;&lt;&#9;\" />"},
      {"indentation", true, true,
       [](XmlWriter& x) {
         x.BeginChild("a");
         x.BeginChild("b");
         x.EndChild();
         x.EndChild();
       },
       "\n<a>\n\t<b />\n</a>"},
      {"text children", true, false,
       [](XmlWriter& x) {
         x.BeginChild("body");
         // With body already begun, k goes to the next element started, t, and not to body.
         x.AddAttribute("k", "v");
         x.CreateChild("t", "1<2", true);
         x.CreateChild("raw", "<i/>", false);
         x.EndAll();
       },
       "<body><t k=\"v\">1&lt;2</t><raw><i/></raw></body>"},
      {"end all closes every element", true, true,
       [](XmlWriter& x) {
         // An element without content closes as "<c />", while a and b, which have children, get
         // end tags at their own depth.
         x.BeginChild("a").BeginChild("b").BeginChild("c");
         x.EndAll();
         x.EndChild();  // nothing left open: no output
       },
       "\n<a>\n\t<b>\n\t\t<c />\n\t</b>\n</a>"},
      {"open elements stay open", true, false, [](XmlWriter& x) { x.BeginChild("a").BeginChild("b"); }, "<a><b"},
      {"long names are kept whole", true, false,
       [](XmlWriter& x) { x.BeginChild(std::string(5000, 'n')).EndChild(); }, "<" + std::string(5000, 'n') + " />"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Output(c.no_declaration, c.indent, c.body), c.expected);
  }
}

TEST(XmlWriterTest, ChildFromReaderAsHexOrText) {
  std::string data(5000, 'a');
  data[0] = '<';
  data[4999] = '\x01';
  // Each call builds its own filter and reader, so every variant reads the data from its first
  // byte.
  auto with = [&](bool hex, bool escape) {
    return Output(true, false, [&](XmlWriter& x) {
      ExtBufInputFilter in(data.data(), data.size());
      FilterReader r(in);
      x.CreateChild("d", r, hex, escape);
    });
  };
  std::string hex;
  // The unsigned loop variable keeps c >> 4 within 0 to 15 for all byte values. The high digit
  // comes first: '<' is 0x3C and gives "3C".
  for (unsigned char c : data) {
    static const char* digits = "0123456789ABCDEF";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  EXPECT_EQ(with(true, false), "<d>" + hex + "</d>");
  EXPECT_EQ(with(false, false), "<d>" + data + "</d>");
  const std::string escaped = with(false, true);
  // The eight characters are "<d>", "&lt;" and one 'a', so a fault at the start shows up in a
  // short message before the full comparison.
  EXPECT_EQ(escaped.substr(0, 8), "<d>&lt;a");
  // Control bytes become "&#9;".
  EXPECT_EQ(escaped, "<d>&lt;" + std::string(4998, 'a') + "&#9;</d>");
}

}  // namespace
}  // namespace Filters
}  // namespace zel
