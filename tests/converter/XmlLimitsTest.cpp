// Pages whose text runs and paths hold more than one XML attribute value or
// text node may carry in libxml2 with its default limits: the converter
// writes them in several elements, each within kMaxXmlValueBytes, and
// nothing of the text or the path is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PDF/ElementReaderImpl.h"
#include "PageTestUtil.h"
#include "support/FlateBomb.h"
#include "support/PdfBuilder.h"
#include "converter/XmlText.h"

using namespace zel;
using namespace zel::dravik;
using namespace zel::dravik::test;

namespace {

std::string Repeat(const std::string& text, std::size_t n) {
  std::string out;
  out.reserve(text.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

// The value of attribute `name` in a start tag, or "" when it has none.
std::string Attribute(const std::string& tag, const std::string& name) {
  const std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return std::string();
  const std::size_t start = at + name.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

// Characters of XML text: a reference counts as one.
std::size_t CharCount(const std::string& text, std::size_t begin, std::size_t end) {
  std::size_t n = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] == '&') i = text.find(';', i);
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  }
  return n;
}

struct Tspan {
  std::string tag;  // the start tag
  std::size_t text_bytes = 0;
  std::size_t chars = 0;
};

std::vector<Tspan> Tspans(const std::string& svg) {
  std::vector<Tspan> out;
  for (std::size_t at = svg.find("<tspan"); at != std::string::npos; at = svg.find("<tspan", at + 1)) {
    Tspan t;
    const std::size_t tag_end = svg.find('>', at) + 1;
    const std::size_t close = svg.find("</tspan>", tag_end);
    t.tag = svg.substr(at, tag_end - at);
    t.text_bytes = close - tag_end;
    t.chars = CharCount(svg, tag_end, close);
    out.push_back(std::move(t));
  }
  return out;
}

std::size_t ListCount(const std::string& list) {
  return list.empty() ? 0 : 1 + std::count(list.begin(), list.end(), ',');
}

// A Helvetica font as object 10, with a ToUnicode map as object 11 when
// `unicode` is given.
std::map<int, std::string> FontObjects(const std::string& unicode) {
  std::map<int, std::string> objects;
  objects[10] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica" +
                std::string(unicode.empty() ? "" : " /ToUnicode 11 0 R") + " >>";
  if (!unicode.empty())
    objects[11] = PDF::test::StreamBody(
        "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "1 begincodespacerange <00> <FF> endcodespacerange\n"
            "1 beginbfchar <41> <" + unicode + "> endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end");
  return objects;
}

}  // namespace

TEST(XmlLimits, LongTextRunsSplitIntoTspansAndKeepEveryCharacter) {
  const std::size_t cap = PDF::ElementReaderImpl::kMaxOperandStringBytes;
  const std::string kerned = "[" + Repeat("(" + std::string(cap / 64, 'A') + ") -50 ", 64) + "] TJ";
  struct Case {
    const char* what;
    std::string show;     // the showing operator with its operand
    std::string unicode;  // what code 0x41 maps to, as hex
    bool placement;       // whether every character gets its own x
    std::size_t chars;    // characters the page's text holds
  } cases[] = {
      // Every character gets its own x by default: the list alone passes
      // the reader's limit.
      {"a string as long as the reader keeps", "(" + std::string(cap, 'A') + ") Tj", "", true, cap},
      {"a longer string, cut by the reader", "(" + std::string(cap + 4096, 'A') + ") Tj", "", true, cap},
      {"a kerned array as long as the reader keeps", kerned, "", true, cap},
      // Each ideograph is written as an 8-byte reference: the text alone
      // comes near the limit.
      {"ideographs without their positions", "(" + std::string(cap, 'A') + ") Tj", "4E00", false, cap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageResult r =
        ConvertPage({"BT /F1 10 Tf 10 100 Td " + c.show + " ET", "<< /Font << /F1 10 0 R >> >>", FontObjects(c.unicode), ""},
                    [&](ConverterState& state) { state.m_char_placement = c.placement; });
    ASSERT_FALSE(r.path.empty()) << (r.messages.empty() ? "" : r.messages.front());
    if (HaveXmllint()) {
      EXPECT_TRUE(XmllintReads(r.svg));
    }
    EXPECT_TRUE(IsWellFormedXml(r.svg));
    const std::vector<Tspan> tspans = Tspans(r.svg);
    ASSERT_GT(tspans.size(), 1u);
    std::size_t chars = 0;
    std::set<std::string> classes;
    for (const Tspan& t : tspans) {
      chars += t.chars;
      EXPECT_LE(t.text_bytes, kMaxXmlValueBytes);
      EXPECT_LE(t.tag.size(), kMaxXmlValueBytes);
      // Each piece has the positions of its own characters.
      EXPECT_EQ(ListCount(Attribute(t.tag, "x")), c.placement ? t.chars : 1);
      classes.insert(Attribute(t.tag, "class"));
    }
    EXPECT_EQ(chars, c.chars);
    EXPECT_EQ(classes.size(), 1u);
  }
}

namespace {

// The start tags of the elements `open` starts ("<path").
std::vector<std::string> Tags(const std::string& svg, const std::string& open) {
  std::vector<std::string> out;
  for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1))
    out.push_back(svg.substr(at, svg.find('>', at) + 1 - at));
  return out;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// `n` points of five significant digits, each written in ten bytes.
std::string Lines(std::size_t n) {
  std::string out;
  out.reserve(n * 24);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string v = "-0.00" + std::to_string(10000 + i % 90000);
    out += v + ' ' + v + " l\n";
  }
  return out;
}

}  // namespace

TEST(XmlLimits, LongPathsSplitIntoElementsAndKeepEverySegment) {
  constexpr std::size_t kLines = 500000;
  constexpr std::size_t kRects = 100000;
  struct Case {
    const char* what;
    std::string content;
    const char* marker;  // a piece of path data
    std::size_t count;   // how often the page's paths hold it
  } cases[] = {
      {"one stroked subpath of many lines", "0 0 m\n" + Lines(kLines) + "S", " L", kLines},
      // Cut where subpaths start: no move is added.
      {"many filled rectangles", Repeat("-0.0012345 -0.0012345 -0.0012345 -0.0012345 re\n", kRects) + "f", "M",
       kRects},
      // The subpath ends with a line back to its start in a later piece.
      {"a clip of one closed subpath", "0 0 m\n" + Lines(kLines) + "h W n", " L", kLines + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageResult r = ConvertPage({c.content, "<<>>", {}, ""});
    ASSERT_FALSE(r.path.empty()) << (r.messages.empty() ? "" : r.messages.front());
    if (HaveXmllint()) {
      EXPECT_TRUE(XmllintReads(r.svg));
    }
    EXPECT_TRUE(IsWellFormedXml(r.svg));
    const std::vector<std::string> paths = Tags(r.svg, "<path");
    ASSERT_GT(paths.size(), 1u);
    std::size_t count = 0;
    std::set<std::string> classes;
    for (const std::string& tag : paths) {
      const std::string d = Attribute(tag, "d");
      EXPECT_LE(d.size(), kMaxXmlValueBytes);
      EXPECT_EQ(d.compare(0, 1, "M"), 0);
      count += Occurrences(d, c.marker);
      classes.insert(Attribute(tag, "class"));
    }
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(classes.size(), 1u);
  }
}

namespace {

// The CDATA sections of a text.
std::vector<std::string> CdataSections(const std::string& svg) {
  std::vector<std::string> out;
  for (std::size_t at = svg.find("<![CDATA["); at != std::string::npos; at = svg.find("<![CDATA[", at + 1)) {
    const std::size_t start = at + 9;
    out.push_back(svg.substr(start, svg.find("]]>", start) - start));
  }
  return out;
}

// `n` bytes that no compressor makes much smaller.
std::string NoiseBytes(std::size_t n) {
  std::string out(n, '\0');
  UInt32 x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

}  // namespace

TEST(XmlLimits, ManyStyleClassesGoIntoSeveralCdataSections) {
  // Each fill of its own colour is a class of its own: some 14 MB of rules.
  constexpr int kColours = 250000;
  std::string content;
  char line[96];
  for (int i = 0; i < kColours; ++i) {
    const int c[3] = {i % 256, (i / 256) % 256, i / 65536};
    std::snprintf(line, sizeof line, "%.5f %.5f %.5f rg 0 0 1 1 re f\n", (c[0] + 0.5) / 255, (c[1] + 0.5) / 255,
                  (c[2] + 0.5) / 255);
    content += line;
  }
  const PageResult r = ConvertPage({content, "<<>>", {}, ""});
  ASSERT_FALSE(r.path.empty()) << (r.messages.empty() ? "" : r.messages.front());
  if (HaveXmllint()) {
    EXPECT_TRUE(XmllintReads(r.svg));
  }
  const std::vector<std::string> sections = CdataSections(r.svg);
  ASSERT_GT(sections.size(), 1u);
  std::size_t rules = 0;
  for (const std::string& s : sections) {
    EXPECT_LE(s.size(), kMaxXmlValueBytes);
    // Sections end between whole rules.
    EXPECT_EQ(s.back(), '\n');
    rules += Occurrences(s, "fill:#");
  }
  EXPECT_EQ(rules, static_cast<std::size_t>(kColours));
  // Between the sections a line feed alone, which keeps a reader from
  // joining them into one text.
  EXPECT_EQ(Occurrences(r.svg, "]]>\n<![CDATA["), sections.size() - 1);
}

TEST(XmlLimits, PicturesTooLargeForADataUrlAreWrittenBesideThePage) {
  // 1800 x 1800 samples of noise: a PNG of some 9.7 MB, 13 MB as a data URL.
  constexpr int kSide = 1800;
  const std::string noise = NoiseBytes(std::size_t{kSide} * kSide * 3);
  const std::string image_dict = "/Type /XObject /Subtype /Image /Width " + std::to_string(kSide) + " /Height " +
                                 std::to_string(kSide) + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
  struct Case {
    const char* what;
    std::string content;
    std::map<int, std::string> objects;
    const char* href;  // the picture's name, or the start of its data URL
  } cases[] = {
      {"an image object", "q 100 0 0 100 0 0 cm /Im1 Do Q", {{10, PDF::test::StreamBody(image_dict, noise)}},
       "page_img10.png"},
      // An inline image has no object to name its file: its page does.
      {"an inline image",
       "q 100 0 0 100 0 0 cm BI /W " + std::to_string(kSide) + " /H " + std::to_string(kSide) +
           " /CS /RGB /BPC 8 ID " + noise + "\nEI Q",
       {},
       "page_1_inl1.png"},
      {"a small image stays in the page", "q 100 0 0 100 0 0 cm /Im1 Do Q",
       {{10, PDF::test::StreamBody(
                 "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                 NoiseBytes(48))}},
       "data:image/png;base64,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageResult r =
        ConvertPage({c.content, "<< /XObject << /Im1 10 0 R >> >>", c.objects, ""},
                    [](ConverterState& state) { state.m_embed_images = true; });
    ASSERT_FALSE(r.path.empty()) << (r.messages.empty() ? "" : r.messages.front());
    if (HaveXmllint()) {
      EXPECT_TRUE(XmllintReads(r.svg));
    }
    const std::vector<std::string> images = Tags(r.svg, "<image");
    ASSERT_EQ(images.size(), 1u);
    const std::string href = Attribute(images[0], "xlink:href");
    EXPECT_EQ(href.compare(0, std::strlen(c.href), c.href), 0) << href.substr(0, 80);
    if (href.compare(0, 5, "data:") != 0) {
      ASSERT_EQ(r.files.count(c.href), 1u);
      EXPECT_GT(r.files.at(c.href), kMaxDataUrlBytes * 3 / 4);
    }
  }
}

// A link whose target no XML reader takes is left out, and said so.
TEST(XmlLimits, OverlongLinkTargetIsLeftOut) {
  const std::string annot = "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (https://example.org/" +
                            std::string(10500000, 'a') + ") >> >>";
  const PageResult r = ConvertPage({"0 0 1 1 re f", "<<>>", {{10, annot}}, "/Annots [10 0 R]"});
  ASSERT_FALSE(r.path.empty());
  if (HaveXmllint()) {
    EXPECT_TRUE(XmllintReads(r.svg));
  }
  EXPECT_EQ(r.svg.find("<a "), std::string::npos);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_NE(r.messages[0].find("Skipped a link on page 1"), std::string::npos) << r.messages[0];
}

// An embedded font whose data URL would pass the bound goes into a file
// beside the page, which the face rule names; the font's bytes are those
// the data URL would have held.
TEST(XmlLimits, FontsTooLargeForADataUrlAreWrittenBesideThePage) {
  const std::string ttf = testing_support::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (ttf.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  const PageSpec spec{"BT /F1 12 Tf 10 10 Td (Hello) Tj ET",
                      "<< /Font << /F1 10 0 R >> >>",
                      {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
                            "/FirstChar 32 /LastChar 126 /FontDescriptor 11 0 R >>"},
                       {11, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontFile2 12 0 R >>"},
                       {12, PDF::test::StreamBody("/Length1 " + std::to_string(ttf.size()), ttf)}},
                      ""};
  const auto embedded = [](std::size_t max_url) {
    return [max_url](ConverterState& state) {
      state.m_fonts = state.m_embed_fonts = true;
      state.m_max_data_url_bytes = max_url;
    };
  };
  const PageResult inside = ConvertPage(spec, embedded(kMaxDataUrlBytes));
  const std::size_t url = inside.svg.find("src:url(data:font/otf;base64,");
  ASSERT_NE(url, std::string::npos) << inside.svg;
  const std::size_t base64_start = inside.svg.find(',', url) + 1;
  const std::size_t base64_bytes = inside.svg.find(')', base64_start) - base64_start;
  EXPECT_TRUE(inside.files.empty());

  const PageResult beside = ConvertPage(spec, embedded(base64_bytes / 2));
  ASSERT_FALSE(beside.path.empty()) << (beside.messages.empty() ? "" : beside.messages.front());
  EXPECT_TRUE(beside.messages.empty()) << beside.messages.front();
  EXPECT_EQ(beside.svg.find("data:font"), std::string::npos);
  ASSERT_EQ(beside.files.size(), 1u);
  const auto& [name, size] = *beside.files.begin();
  EXPECT_EQ(name.rfind("page_1_", 0), 0u) << name;
  EXPECT_NE(beside.svg.find("src:url(\"./" + name + "\") format(\"opentype\")"), std::string::npos) << beside.svg;
  EXPECT_EQ(4 * ((size + 2) / 3), base64_bytes);
  if (HaveXmllint()) {
    EXPECT_TRUE(XmllintReads(beside.svg));
  }
}

// Through the program with its defaults (flattening and thumbnails on):
// one 200 MB string shown with Tj gives a page that libxml2 reads without
// its switch for huge documents, holding every character the content
// reader keeps of the string, each with its own position.
TEST(XmlLimits, ProgramWritesAHugeShownStringAsAPageXmlReadersTake) {
  if (!HaveXmllint()) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
  constexpr std::size_t kStringBytes = std::size_t{200} << 20;
  std::string content = "BT /F1 10 Tf 10 100 Td (";
  content.append(kStringBytes, 'A');
  content += ") Tj ET\n";
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
              "/Contents 4 0 R >>");
  b.Stream(4, "/Filter /FlateDecode", testing_support::Deflate(content));
  content.clear();
  content.shrink_to_fit();
  b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  testing_support::TempDir dir;
  dir.Write("doc.pdf", b.FinishClassic("/Root 1 0 R"));

  const std::string run = "cd '" + dir.Path() + "' && " + DRAVIK_PROGRAM + " --noprompt -o out doc.pdf >log.txt 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << ReadFile(dir.File("log.txt"));
  const std::string page = dir.File("out/doc.svg");
  EXPECT_EQ(std::system(("xmllint --noout --nonet '" + page + "'").c_str()), 0);
  const std::string svg = ReadFile(page);
  const std::vector<Tspan> tspans = Tspans(svg);
  ASSERT_GT(tspans.size(), 1u);
  std::size_t chars = 0;
  for (const Tspan& t : tspans) {
    chars += t.chars;
    EXPECT_EQ(ListCount(Attribute(t.tag, "x")), t.chars);
  }
  EXPECT_EQ(chars, std::size_t{PDF::ElementReaderImpl::kMaxOperandStringBytes});
  // The thumbnail and the XML index are there too.
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/doc_thumb.jpg")));
  EXPECT_EQ(std::system(("xmllint --noout --nonet '" + dir.File("out/doc.xml") + "'").c_str()), 0);
}
