/*
 * Small PDF pages are written as SVG and compared with literal text, so a change in attribute
 * order, number format or line breaks shows up here as a failure. The annotation tests build a
 * page with WithAnnot, convert it through ConvertPage and cut the result down with AfterContent to
 * what follows the page's own square. Tests that need the page table, or one state over several
 * conversions, set up a ConverterState and call WriteSvgPage themselves, after SetOutput has named
 * the folder and the base name.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PageTestUtil.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"

using namespace zel;
using namespace zel::dravik;
using namespace zel::dravik::test;

namespace {

// A page with one annotation (object 10) and, optionally, object 11.
PageSpec WithAnnot(const std::string& annot, const std::string& object11 = "") {
  // The content paints one black square, which AfterContent later uses as its marker. The
  // annotation is object 10 because the Annots array refers to that number.
  PageSpec spec{"0 0 1 1 re f", "<<>>", {{10, annot}}, "/Annots [10 0 R]"};
  // Without a second body, object 11 stays undefined, so the annotation must not refer to it.
  if (!object11.empty()) spec.extra[11] = object11;
  return spec;
}

// What follows the page content (its one square): annotation groups and
// anchors inside the page group, and the end of the page.
std::string AfterContent(const PageResult& r) {
  // The first match is the page's own square, since the content is written ahead of the
  // annotations. An appearance with the same black fill also gets ps00, but it comes later and
  // stays in the returned text.
  const std::string content_end = "class=\"ps00\"/>\n";
  const std::size_t at = r.svg.find(content_end);
  // This text equals none of the expected endings, so a page without its square fails the
  // comparison with a readable reason.
  if (at == std::string::npos) return "(no content)";
  return r.svg.substr(at + content_end.size());
}

}  // namespace

// ConvertPage leaves out the doctype and keeps its state to itself, so this test drives the writer
// directly to see both the full file head and the page table.
TEST(PageWriter, FileLayoutAndPageTable) {
  testing_support::TempDir dir;
  PDF::test::OnePageDoc d = PDF::test::MakePage({"0 0 1 1 re f"});
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("doc"));
  // The file name is base name, suffix and extension: "doc" + "_1" + ".svg". The stylesheet
  // reference in the head uses the base name alone, doc.css.
  const std::string path = WriteSvgPage(state, PDF::Page(d.page), "_1");
  EXPECT_EQ(path, dir.File("doc_1.svg"));
  const std::string svg = ReadFile(path);
  const std::string head =
      "<?xml-stylesheet type=\"text/css\" href=\"doc.css\"?>\n"
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
      "<!-- Vornial Morlex Generated! Version: ";
  // The compared head stops right after "Version: ", so a new version text does not break the
  // test.
  EXPECT_EQ(svg.substr(0, head.size()), head);
  EXPECT_NE(svg.find(" -->\n<svg id=\"svgRoot\" version=\"1.1\" baseProfile=\"Full\" width=\"200px\" "
                     "height=\"200px\" viewBox=\"0 0 200 200\" xmlns=\"http://www.w3.org/2000/svg\" "
                     "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:cs=\""),
            std::string::npos);
  EXPECT_NE(svg.find("\" xml:space=\"preserve\">\n<defs>\n"), std::string::npos);
  // PDF counts y upwards and SVG downwards, so the page group flips it: matrix(1 0 0 -1 0 200)
  // takes y = 0 to 200 and y = 200 to 0.
  EXPECT_NE(svg.find("</style>\n<clipPath id=\"clp1\" clip-rule=\"nonzero\">\n"
                     "<rect x=\"0\" y=\"0\" width=\"200\" height=\"200\"/>\n</clipPath>\n"
                     "<g clip-path=\"url(#clp1)\" transform=\"matrix(1 0 0 -1 0 200)\">\n"),
            std::string::npos);
  const std::string tail = "class=\"ps00\"/>\n</g>\n</svg>\n";
  EXPECT_EQ(svg.substr(svg.size() - tail.size()), tail);
  EXPECT_TRUE(IsWellFormedXml(svg));

  // This has to be an ASSERT, because begin() of an empty table must not be dereferenced below.
  ASSERT_EQ(state.GetPageTable().size(), 1u);
  const PageEntry& entry = state.GetPageTable().begin()->second;
  EXPECT_EQ(entry.file_name, "doc_1.svg");
  EXPECT_EQ(entry.width, 200);
}

// The group's matrix takes the visible box to an SVG area that starts at 0 0. With the crop box
// [10 20 110 70], x' = x - 10 and y' = 70 - y, so the corner (10, 70) lands on (0, 0). With Rotate
// 90, matrix(0 1 1 0 0 0) swaps x and y, and 612 by 792 becomes 792 by 612. The size attributes
// are rounded, yet the matrix keeps 12345.6.
TEST(PageWriter, PageBoxRotationAndClipSetting) {
  struct Case {
    const char* name;
    std::string page_extra;
    bool clip;
    const char* root;
    const char* group;
  } cases[] = {
      {"rotated", "/CropBox [0 0 612 792] /MediaBox [0 0 612 792] /Rotate 90", true,
       "width=\"792px\" height=\"612px\" viewBox=\"0 0 792 612\"",
       "<g clip-path=\"url(#clp1)\" transform=\"matrix(0 1 1 0 0 0)\">"},
      {"no clip", "", false, "width=\"200px\" height=\"200px\"", "<g transform=\"matrix(1 0 0 -1 0 200)\">"},
      {"shifted crop", "/CropBox [10 20 110 70]", true, "width=\"100px\" height=\"50px\" viewBox=\"0 0 100 50\"",
       "<g clip-path=\"url(#clp1)\" transform=\"matrix(1 0 0 -1 -10 70)\">"},
      // Four significant digits, with an exponent where they do not reach.
      {"odd size", "/MediaBox [0 0 612.37 12345.6]", false,
       "width=\"612.4px\" height=\"1.235e+04px\" viewBox=\"0 0 612.4 1.235e+04\"",
       "<g transform=\"matrix(1 0 0 -1 0 12345.6)\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageSpec spec{"0 0 1 1 re f"};
    spec.page_extra = c.page_extra;
    // ConvertPage runs this hook after its own settings and before writing, so the value set here
    // is the one the page is written with.
    const PageResult r = ConvertPage(spec, [&](ConverterState& s) { s.m_clip_to_page = c.clip; });
    EXPECT_NE(r.svg.find(c.root), std::string::npos) << r.svg;
    EXPECT_NE(r.svg.find(c.group), std::string::npos) << r.svg;
    // Presence is compared with the setting, so this fails both when the clip is missing and when
    // it is written although switched off.
    EXPECT_EQ(r.svg.find("<clipPath id=\"clp1\"") != std::string::npos, c.clip);
  }
}

TEST(PageWriter, LinkTargets) {
  struct Case {
    const char* uri;
    const char* href;  // null: no anchor
  } cases[] = {
      {"example.com/a?b=1&c=2", "https://example.com/a?b=1&amp;c=2"},
      {"http://example.com/", "http://example.com/"},
      {"HTTPS://example.com/x\"y", "HTTPS://example.com/x&quot;y"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"ftp://example.com/f", "ftp://example.com/f"},
      {"docs/page:2", "docs/page:2"},
      {"javascript:alert(1)", nullptr},
      {" javascript:alert(1)", nullptr},
      {"java\\tscript:alert(1)", nullptr},
      {"data:text/html,x", nullptr},
      {"file:///etc/passwd", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    // The target is pasted into a PDF literal string, so PDF escapes apply: the table's
    // "java\\tscript" reaches the file as backslash and t, which is read as a tab. Balanced
    // parentheses, as in alert(1), need no escape there.
    const PageResult r = ConvertPage(WithAnnot(std::string("<< /Type /Annot /Subtype /Link /Rect [10 20 60 40] "
                                                           "/A << /S /URI /URI (") +
                                               c.uri + ") >> >>"));
    ASSERT_FALSE(r.svg.empty());
    EXPECT_TRUE(IsWellFormedXml(r.svg));
    if (c.href) {
      // Rect [10 20 60 40] gives width 60 - 10 = 50 and height 40 - 20 = 20. Opacity 0 hides the
      // rectangle, but it needs a fill, since an SVG shape with fill "none" takes no clicks inside
      // by default.
      EXPECT_EQ(AfterContent(r), std::string("<a xlink:href=\"") + c.href +
                                     "\"><rect x=\"10\" y=\"20\" width=\"50\" height=\"20\" opacity=\"0\" "
                                     "fill=\"red\" stroke=\"none\"/></a>\n</g>\n</svg>\n");
    } else {
      // A refused target leaves no trace: the page ends directly after its content, without an
      // empty anchor.
      EXPECT_EQ(AfterContent(r), "</g>\n</svg>\n");
    }
  }
}

// The appearance's BBox is fitted to the annotation's Rect: 10 by 5 into 20 by 10 at (100, 100)
// gives matrix(2 0 0 2 100 100), and an identity fit is written as a bare group. Flag 2 (hidden)
// and flag 32 (no view) drop the annotation, and for the hidden link its anchor as well. The clip
// is clp2 because the page box already took clp1.
TEST(PageWriter, AnnotationAppearances) {
  const std::string ap = PDF::test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 5]", "0 0 10 5 re f");
  // A BBox of zero width cannot be scaled to the Rect. The appearance is then left out without a
  // message, while the link's anchor is still written.
  const std::string flat = PDF::test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 0 5]", "0 0 10 5 re f");
  struct Case {
    const char* name;
    std::string annot;
    std::string appearance;
    std::string expected;
  } cases[] = {
      {"square", "<< /Type /Annot /Subtype /Square /Rect [100 100 120 110] /AP << /N 11 0 R >> >>", ap,
       "<clipPath id=\"clp2\" clip-rule=\"nonzero\">\n<rect x=\"100\" y=\"100\" width=\"20\" height=\"10\"/>\n"
       "</clipPath>\n<g id=\"annot0\" clip-path=\"url(#clp2)\">\n<g transform=\"matrix(2 0 0 2 100 100)\">\n"
       "<path d=\"M0 0 L10 0 L10 5 L0 5 Z\" class=\"ps00\"/>\n</g>\n</g>\n</g>\n</svg>\n"},
      {"highlight with blend mode",
       "<< /Type /Annot /Subtype /Highlight /BM /Multiply /Rect [0 0 10 5] /AP << /N 11 0 R >> >>", ap,
       "<clipPath id=\"clp2\" clip-rule=\"nonzero\">\n<rect x=\"0\" y=\"0\" width=\"10\" height=\"5\"/>\n"
       "</clipPath>\n<g id=\"annot0\" opacity=\"0.5\" style=\"mix-blend-mode:multiply\" clip-path=\"url(#clp2)\">\n"
       "<g>\n<path d=\"M0 0 L10 0 L10 5 L0 5 Z\" class=\"ps00\"/>\n</g>\n</g>\n</g>\n</svg>\n"},
      {"hidden", "<< /Type /Annot /Subtype /Link /F 2 /Rect [0 0 10 5] /AP << /N 11 0 R >> "
                 "/A << /S /URI /URI (http://x/) >> >>",
       ap, "</g>\n</svg>\n"},
      {"no view", "<< /Type /Annot /Subtype /Square /F 32 /Rect [0 0 10 5] /AP << /N 11 0 R >> >>", ap,
       "</g>\n</svg>\n"},
      {"flat appearance of a link",
       "<< /Type /Annot /Subtype /Link /Rect [0 0 10 5] /AP << /N 11 0 R >> /A << /S /URI /URI (http://x/) >> >>",
       flat,
       "<a xlink:href=\"http://x/\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"5\" opacity=\"0\" fill=\"red\" "
       "stroke=\"none\"/></a>\n</g>\n</svg>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageResult r = ConvertPage(WithAnnot(c.annot, c.appearance));
    // The streamed operand is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(r.messages.empty()) << r.messages.front();
    EXPECT_EQ(AfterContent(r), c.expected);
    EXPECT_TRUE(IsWellFormedXml(r.svg));
  }
  // Annotations off: nothing after the content.
  const PageResult off = ConvertPage(WithAnnot(cases[0].annot, ap), [](ConverterState& s) { s.m_annotations = false; });
  EXPECT_EQ(AfterContent(off), "</g>\n</svg>\n");
}

TEST(PageWriter, AHighlightThatBlendsInItsAppearanceIsWrittenWithThatBlendMode) {
  // Viewers write highlights whose appearance multiplies (the annotation
  // itself names no blend mode). The group takes the appearance's blend
  // mode and not the half opacity that stands in for it otherwise, which
  // would pale the highlight and, drawn normally, cover the text.
  const std::string multiplies = PDF::test::StreamBody(
      "/Type /XObject /Subtype /Form /BBox [0 0 10 5] /Resources << /ExtGState << /A << /CA 0.8 >> "
      "/B << /BM /Multiply >> >> >>",
      "/B gs 0 0 10 5 re f");
  // This appearance names no blend mode itself; it draws object 12, which does. The expected
  // screen mode shows that the search goes down into forms.
  const std::string nested = PDF::test::StreamBody(
      "/Type /XObject /Subtype /Form /BBox [0 0 10 5] /Resources << /XObject << /F 12 0 R >> >>", "/F Do");
  // Screen instead of Multiply, so that a result taken from the nested form cannot be confused
  // with a fixed multiply.
  const std::string inner = PDF::test::StreamBody(
      "/Type /XObject /Subtype /Form /BBox [0 0 10 5] /Resources << /ExtGState << /B << /BM /Screen >> >> >>",
      "/B gs 0 0 10 5 re f");
  // Naming Normal counts as no blending, so the highlight keeps its half opacity.
  const std::string normal = PDF::test::StreamBody(
      "/Type /XObject /Subtype /Form /BBox [0 0 10 5] /Resources << /ExtGState << /B << /BM /Normal >> >> >>",
      "/B gs 0 0 10 5 re f");
  const struct {
    const char* name;
    const char* subtype;
    const std::string* appearance;
    const char* group;
  } cases[] = {
      {"highlight", "Highlight", &multiplies, "<g id=\"annot0\" style=\"mix-blend-mode:multiply\" clip-path"},
      {"square", "Square", &multiplies, "<g id=\"annot0\" style=\"mix-blend-mode:multiply\" clip-path"},
      {"in a form it draws", "Highlight", &nested, "<g id=\"annot0\" style=\"mix-blend-mode:screen\" clip-path"},
      {"normal", "Highlight", &normal, "<g id=\"annot0\" opacity=\"0.5\" clip-path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageSpec spec = WithAnnot(std::string("<< /Type /Annot /Subtype /") + c.subtype +
                                  " /Rect [0 0 10 5] /AP << /N 11 0 R >> >>",
                              *c.appearance);
    // Object 12 is added in each case, though only the nested appearance refers to it.
    spec.extra[12] = inner;
    const PageResult r = ConvertPage(spec);
    EXPECT_TRUE(IsWellFormedXml(r.svg));
    // The searched text runs from the id through to clip-path without a gap, so an opacity
    // attribute written beside the blend mode would make the search fail too.
    EXPECT_NE(AfterContent(r).find(c.group), std::string::npos) << AfterContent(r);
  }
}

TEST(PageWriter, AppearanceClosesEveryLevelItOpened) {
  // Saved states and a clip the appearance leaves open end with it.
  const std::string ap =
      PDF::test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "q 0 0 100 100 re W n q 0 0 5 5 re f");
  const PageResult r =
      ConvertPage(WithAnnot("<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /AP << /N 11 0 R >> >>", ap));
  // The unbalanced q operators are expected to be closed quietly, with no message to the caller.
  EXPECT_TRUE(r.messages.empty()) << r.messages.front();
  EXPECT_TRUE(IsWellFormedXml(r.svg)) << r.svg;
  // Comparison starts at the first saved state. The clip is clp3, after the page's clp1 and the
  // annotation's clp2. If no such group exists, substr throws on npos and the test fails.
  EXPECT_EQ(AfterContent(r).substr(AfterContent(r).find("<g id=\"q")),
            "<g id=\"q1\" class=\"ps00\">\n<clipPath id=\"clp3\" clip-rule=\"nonzero\">\n"
            "<path d=\"M0 0 L100 0 L100 100 L0 100 Z\"/>\n</clipPath>\n<g clip-path=\"url(#clp3)\">\n"
            "<g id=\"q2\" class=\"ps01\">\n<path d=\"M0 0 L5 0 L5 5 L0 5 Z\" class=\"ps00\"/>\n"
            // the two saved states with the clip, the appearance's two groups, the page group
            "</g>\n</g>\n</g>\n</g>\n</g>\n</g>\n</svg>\n");
}

// Both files come from one state and one page and differ only in suffix and packing, so equal text
// also means that nothing carries over from the first conversion into the second.
TEST(PageWriter, SvgzHoldsTheSameText) {
  testing_support::TempDir dir;
  PDF::test::OnePageDoc d = PDF::test::MakePage({"1 0 0 rg 0 0 5 5 re f"});
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("z"));
  const std::string plain = ReadFile(WriteSvgPage(state, PDF::Page(d.page), "a"));
  state.m_svgz = true;
  const std::string packed_path = WriteSvgPage(state, PDF::Page(d.page), "b");
  EXPECT_EQ(packed_path, dir.File("zb.svgz"));
  const std::string packed = ReadFile(packed_path);
  ASSERT_GT(packed.size(), 2u);
  // These two bytes open every gzip stream.
  EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
  std::string unpacked;
  // Needs gzip on the PATH. If it cannot be run, the text stays empty and the comparison below
  // fails, so the check is not silently skipped.
  if (FILE* p = popen(("gzip -dc '" + packed_path + "'").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) unpacked.append(buf, n);
    pclose(p);
  }
  EXPECT_EQ(unpacked, plain);
}

// A page that cannot be written is answered with an empty path and one message, and adds no entry
// to the page table.
TEST(PageWriter, FailuresAreReportedAndNotListed) {
  PDF::test::OnePageDoc d = PDF::test::MakePage({"0 0 1 1 re f"});
  ConverterState state;
  std::vector<std::string> messages;
  state.SetMessageFunction(CollectMessage, &messages);
  state.SetOutput(UString::FromUtf8StdString("/nonexistent-folder/sub"), UString::FromUtf8StdString("p"));
  EXPECT_EQ(WriteSvgPage(state, PDF::Page(d.page), ""), "");
  ASSERT_EQ(messages.size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(messages[0].rfind("Error: ", 0), 0u) << messages[0];
  EXPECT_TRUE(state.GetPageTable().empty());

  // The state stays usable for the next page.
  testing_support::TempDir dir;
  state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("p"));
  EXPECT_EQ(WriteSvgPage(state, PDF::Page(d.page), ""), dir.File("p.svg"));
  // One entry, not two: the failed attempt left nothing behind.
  EXPECT_EQ(state.GetPageTable().size(), 1u);
}

// The three squares are red, blue and blue. A new paint takes the next class and a repeated one
// reuses its class, hence ps00, ps01, ps01, and the same numbers again for the second suffix.
TEST(PageWriter, ClassNumberingStartsAgainOnEveryPage) {
  testing_support::TempDir dir;
  PDF::test::OnePageDoc d = PDF::test::MakePage({"1 0 0 rg 0 0 1 1 re f 0 0 1 rg 0 0 1 1 re f 0 0 1 1 re f"});
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("n"));
  for (const char* suffix : {"1", "2"}) {
    SCOPED_TRACE(suffix);
    // Filled by hand, with just the text that Body() reads.
    PageResult r;
    r.svg = ReadFile(WriteSvgPage(state, PDF::Page(d.page), suffix));
    EXPECT_EQ(r.Body(),
              "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps00\"/>\n"
              "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps01\"/>\n"
              "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps01\"/>\n");
    EXPECT_NE(r.svg.find(".ps01 { stroke:none;fill:#0000FF;fill-rule:nonzero; }"), std::string::npos);
  }
}

TEST(PageWriter, AnnotationsAreReadThroughTheHandle) {
  const std::string ap = PDF::test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 5]", "0 0 10 5 re f");
  // The appearance fills in the same black as the page's square and therefore shares its class
  // ps00. That makes the class a sign that object 11 was the one drawn.
  const std::string drawn =
      "<clipPath id=\"clp2\" clip-rule=\"nonzero\">\n<rect x=\"0\" y=\"0\" width=\"10\" height=\"5\"/>\n"
      "</clipPath>\n<g id=\"annot0\" clip-path=\"url(#clp2)\">\n<g>\n"
      "<path d=\"M0 0 L10 0 L10 5 L0 5 Z\" class=\"ps00\"/>\n</g>\n</g>\n</g>\n</svg>\n";
  const struct {
    const char* name;
    const char* annot;
    std::string expected;
  } cases[] = {
      // Without AS the first state of the dictionary is the normal appearance.
      {"states without AS", "<< /Subtype /Square /Rect [0 0 10 5] /AP << /N << /On 11 0 R >> >> >>", drawn},
      {"state named by AS", "<< /Subtype /Square /Rect [0 0 10 5] /AS /On /AP << /N << /Off 12 0 R /On 11 0 R >> >> >>",
       drawn},
      // No appearance for the state, or none at all: a generated one (an
      // empty expectation) is drawn, as the rasterizer draws it.
      {"AS naming a missing state", "<< /Subtype /Square /Rect [0 0 10 5] /AS /X /AP << /N << /On 11 0 R >> >> >>",
       ""},
      {"no appearance", "<< /Subtype /Square /Rect [0 0 10 5] /C [1 0 0] /IC [0 1 0] >>", ""},
      {"rect inverted", "<< /Subtype /Square /Rect [10 5 0 0] /AP << /N 11 0 R >> >>", drawn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageSpec spec = WithAnnot(c.annot, ap);
    // The Off state paints red, so choosing it by mistake would give a class other than ps00.
    spec.extra[12] = PDF::test::StreamBody("/BBox [0 0 10 5]", "1 0 0 rg 0 0 10 5 re f");
    const PageResult r = ConvertPage(spec);
    if (c.expected.empty()) {
      // Text of a generated appearance is not pinned down. It is enough that the annotation's
      // group exists and that object 11's ps00 is absent, which also shows that /On is not used in
      // place of the missing /X.
      EXPECT_NE(AfterContent(r).find("<g id=\"annot0\""), std::string::npos) << AfterContent(r);
      EXPECT_EQ(AfterContent(r).find("class=\"ps00\""), std::string::npos) << "the state's own appearance";
    } else {
      EXPECT_EQ(AfterContent(r), c.expected);
    }
  }
}


// Widgets without an appearance draw one generated into the state's own
// document, which outlives every reader and table that refers to it: two
// widgets on a page, converted twice with one state.
TEST(PageWriter, WidgetsWithoutAppearanceDrawGeneratedOnes) {
  // Serves as a printf format with two slots, the field's name and its value. A filled dictionary
  // has to fit the 256 byte buffers, since snprintf would cut off its closing brackets without an
  // error.
  const std::string widget = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (%s) /V (%s) /Rect [10 10 110 30] "
                             "/DA (/Helv 10 Tf 0 g) /MK << /BC [1 0 0] >> >>";
  char a[256], b[256];
  std::snprintf(a, sizeof a, widget.c_str(), "a", "first");
  std::snprintf(b, sizeof b, widget.c_str(), "b", "second");
  PDF::test::OnePageDoc d = PDF::test::MakePage({"0 0 1 1 re f"}, "<<>>", {{10, a}, {11, b}}, "/Annots [10 0 R 11 0 R]");
  testing_support::TempDir dir;
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("w"));
  state.m_omit_doctype = true;
  for (const char* suffix : {"_1", "_2"}) {
    SCOPED_TRACE(suffix);
    const std::string svg = ReadFile(WriteSvgPage(state, PDF::Page(d.page), suffix));
    // The ids follow the position in the Annots array and start again at 0 in the second file.
    EXPECT_NE(svg.find("id=\"annot0\""), std::string::npos);
    EXPECT_NE(svg.find("id=\"annot1\""), std::string::npos);
    EXPECT_TRUE(IsWellFormedXml(svg));
  }
  // The open document is left as it was.
  EXPECT_EQ(d.doc->GetObj(10)->FindObj(SDF::Name("AP")), nullptr);
}

TEST(PageWriter, MarkupWithoutAppearanceDrawsAGeneratedOne) {
  // As the rasterizer draws them for thumbnails and backgrounds: a polygon
  // or a square without an appearance gets a generated one; popups,
  // invisible annotations and text replies get none, and a link keeps
  // only its anchor.
  const struct {
    const char* name;
    const char* annot;
    bool drawn;
  } cases[] = {
      {"polygon", "<< /Type /Annot /Subtype /Polygon /Rect [0 0 100 100] /C [0 1 0] /IC [0 1 0] "
                  "/Vertices [100 0 50 0 0 90 100 40] >>", true},
      {"square", "<< /Type /Annot /Subtype /Square /Rect [10 10 60 40] /C [1 0 0] >>", true},
      {"popup", "<< /Type /Annot /Subtype /Popup /Rect [10 10 60 40] >>", false},
      {"invisible", "<< /Type /Annot /Subtype /Square /F 1 /Rect [10 10 60 40] /C [1 0 0] >>", false},
      {"text reply", "<< /Type /Annot /Subtype /Text /IRT 12 0 R /Rect [10 10 30 30] >>", false},
      {"link", "<< /Type /Annot /Subtype /Link /Rect [10 10 60 40] /A << /S /URI /URI (http://x/) >> >>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageSpec spec = WithAnnot(c.annot);
    // The target of the text reply's IRT entry. It is not in the Annots array, so it is not drawn
    // itself.
    spec.extra[12] = "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] >>";
    const PageResult r = ConvertPage(spec);
    EXPECT_TRUE(IsWellFormedXml(r.svg));
    // Only the appearance group is looked for, so the link counts as not drawn although its anchor
    // is there.
    EXPECT_EQ(AfterContent(r).find("<g id=\"annot0\"") != std::string::npos, c.drawn) << AfterContent(r);
    // The page's own path was cut away by AfterContent, so a path found here belongs to the
    // annotation and its group is not empty.
    if (c.drawn) EXPECT_NE(AfterContent(r).find("<path"), std::string::npos);
  }
}
