#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/RC/RC2Flow.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "tests/Layout/ReaderTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using testing_support::ThrownMessage;

using reader_test::Describe;

std::string Read(const std::string& rc, const std::string& contents = "",
                 TextAppearanceDescriptor d = TextAppearanceDescriptor()) {
  d.contents = contents;
  RC2Flow flow{StringRef(rc), d};
  return Describe(flow.GetDocument()->GetCurrentSection(), flow.GetDocument()->GetStyleManager());
}

TEST(RC2FlowTest, RichTextBecomesParagraphsAndRuns) {
  struct Case {
    const char* rc;
    const char* contents;
    const char* expected;
  } cases[] = {
      {"<body><p>a</p></body>", "", "[a][]"},
      {"", "one\rtwo", "[one][two]"},
      {"", "a\r\n", "[a][]"},
      {"", "\nb", "[b]"},
      {"plain", "", "[plain]"},
      {"<body><p><span style=\"font-weight:bold\">a<b>b</b>c</span></p></body>", "", "[*a*|*b*|c][]"},
      {"<body><p>ab</p></body>", "a\nb", "[a|LF|b][]"},
      {"<body><p>axyz</p></body>", "a\nb", "[a|LF||xyz][]"},
      {"<body><p>&amp;lt;</p></body>", "", "[&|lt;][]"},
      {"<body><p><b>x</b></p></body>", "", "[x][]"},
      {"<body><p>a<sup>2</sup></p></body>", "", "[a|2][]"},
      {"<x:body xmlns:x=\"http://www.w3.org/1999/xhtml\"><x:p>a</x:p></x:body>", "", "[a][]"},
      {"<body><p>a</p>\n<p>b</p></body>", "", "[a][][b][]"},
      {"<body><p><span style=\"font-style:italic\">i</span>n</p></body>", "", "[/i/|n][]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    EXPECT_EQ(Read(c.rc, c.contents), c.expected);
  }
}

TEST(RC2FlowTest, SingleRightToLeftCharactersCountForTheDirection) {
  // Hebrew letters delivered one by one (split by references).
  EXPECT_EQ(Read("<body><p>&#x5D0;&#x5D1;&#x5D2;a</p></body>"), "[\xD7\x90|\xD7\x91|\xD7\x92|a]R[]");
  // As one run of more than four bytes: not examined.
  EXPECT_EQ(Read("<body><p>\xD7\x90\xD7\x91\xD7\x92</p></body>"), "[\xD7\x90\xD7\x91\xD7\x92][]");
}

TEST(RC2FlowTest, DescriptorDefaults) {
  TextAppearanceDescriptor d;
  d.quadding = 1;
  d.opacity = 0.5;
  d.color = 0x12FF0000u;
  d.font_size = 9;
  d.da_font_name = "Helvetica-BoldOblique";
  d.char_spacing = 0.5;
  RC2Flow flow{StringRef("<body><p>a</p></body>"), d};
  iStyleManager& styles = *flow.GetDocument()->GetStyleManager();
  const iParagraphStyle& root = styles.GetDefaultParagraphStyle();
  EXPECT_EQ(root.GetJustification(), 3);
  EXPECT_EQ(root.GetColor().argb, 0x7FFF0000u);
  EXPECT_EQ(root.GetFontFace().ToStdString(), "Helvetica");
  EXPECT_TRUE(root.GetBold());
  EXPECT_TRUE(root.GetItalic());
  EXPECT_DOUBLE_EQ(root.GetFontSize(), 9.0);
  EXPECT_EQ(root.GetSpacingAdjustment(), 20);
  // The run takes the defaults.
  auto* p = dynamic_cast<SimpleParagraph*>(flow.GetDocument()->GetCurrentSection()->FirstChild());
  ASSERT_NE(p, nullptr);
  auto* run = dynamic_cast<SimpleTextRun*>(p->FirstChild());
  ASSERT_NE(run, nullptr);
  const iTextStyle* rs = styles.GetTextStyle(run->TextStyleLink().index);
  EXPECT_EQ(rs->GetColor().argb, 0x7FFF0000u);
  EXPECT_EQ(rs->GetFontFace().ToStdString(), "Helvetica");
  EXPECT_TRUE(flow.StartsAtTop());
  EXPECT_FALSE(flow.IsVerticallyCentred());

  TextAppearanceDescriptor right;
  right.quadding = 2;
  RC2Flow r{StringRef(""), right};
  EXPECT_EQ(r.GetDocument()->GetStyleManager()->GetDefaultParagraphStyle().GetJustification(), 2);
}

TEST(RC2FlowTest, AnEmptyDescriptorNameFallsBackToTheDaFont) {
  TextAppearanceDescriptor d;
  d.has_font_descriptor = true;
  d.da_font_name = "Times-Italic";
  std::string message = ThrownMessage([&] {
    RC2Flow flow{StringRef("<body><p>a</p></body>"), d};
    EXPECT_EQ(flow.GetDocument()->GetStyleManager()->GetDefaultParagraphStyle().GetFontFace().ToStdString(), "Times");
  });
  EXPECT_EQ(message, testing_support::kNoException);

  d.descriptor_family = "DejaVu Sans";
  d.descriptor_weight = 700;
  RC2Flow flow{StringRef(""), d};
  const iParagraphStyle& root = flow.GetDocument()->GetStyleManager()->GetDefaultParagraphStyle();
  EXPECT_EQ(root.GetFontFace().ToStdString(), "DejaVu Sans");
  EXPECT_TRUE(root.GetBold());
}

TEST(RC2FlowTest, TheProviderHandsOutTheOneDocumentAndItsOwnOptions) {
  RC2Flow flow{StringRef("<body><p>a</p></body>"), TextAppearanceDescriptor{}};
  iFlowDocumentProvider& provider = flow;
  SimpleFlowDocument* document = provider.GetDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(provider.GetFlowDocument(), document);
  EXPECT_EQ(provider.GetConstDocument(), document);
  // The options are the document's, so a change through them is seen by
  // its paginations.
  ASSERT_EQ(provider.GetDocumentOptions(), &document->GetPaginationOptions());
  provider.GetDocumentOptions()->SetCompatibilityLevel(14.0f);
  EXPECT_EQ(document->GetOptionsFloat(), 14.0f);
  EXPECT_TRUE(provider.IsReady());
}

TEST(RC2FlowTest, VerticalAlignmentOnlyBeforeContent) {
  TextAppearanceDescriptor d;
  d.default_style = "text-valign:center; font-size:10pt";
  RC2Flow centred{StringRef("<body><p>a</p></body>"), d};
  EXPECT_TRUE(centred.IsVerticallyCentred());
  EXPECT_FALSE(centred.StartsAtTop());
  EXPECT_EQ(Describe(centred.GetDocument()->GetCurrentSection(), centred.GetDocument()->GetStyleManager()), "{[a][]}");

  RC2Flow late{StringRef("<body><p>a<span style=\"text-valign:center\">b</span></p></body>"),
               TextAppearanceDescriptor()};
  EXPECT_FALSE(late.IsVerticallyCentred());
  EXPECT_TRUE(late.StartsAtTop());

  RC2Flow bottom{StringRef("<body style=\"text-valign:bottom\"><p>a</p></body>"), TextAppearanceDescriptor()};
  EXPECT_FALSE(bottom.IsVerticallyCentred());
  EXPECT_FALSE(bottom.StartsAtTop());
}

TEST(RC2FlowTest, VerticallyAlignedTextIsPlacedInItsFloat) {
  // The text of a vertically aligned body lives in a floating box of a
  // group; pagination places it, at the bottom of the page for "bottom".
  for (const char* style : {"text-valign:bottom", "text-valign:center"}) {
    SCOPED_TRACE(style);
    TextAppearanceDescriptor d;
    d.default_style = std::string(style) + "; font-size:10pt";
    RC2Flow flow{StringRef("<body><p>alpha</p></body>"), d};
    SimpleFlowDocument& doc = *flow.GetDocument();
    test::RecordingContentHandler h;
    auto p = doc.CreatePagination(*doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const auto page = flow_test::Pages(h).at(0);
    const auto floats = flow_test::Boxes(page, 2);
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_GT(floats[0].h, 0) << "the float holds the text's line";
    EXPECT_GE(flow_test::Boxes(page, 8).size(), 1u) << "the text's lines are drawn";
  }
}

TEST(RC2FlowTest, MalformedAndHostileXml) {
  struct Case {
    const char* rc;
  } cases[] = {
      {"<body><p>a</p>"},
      {"<body><p>a</b></body>"},
      {"<body>&undefined;</body>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    EXPECT_EQ(ThrownMessage([&] { RC2Flow flow{StringRef(c.rc), TextAppearanceDescriptor()}; }),
              "XML Parsing error");
  }
  // An external entity naming a file is never read.
  testing_support::TempDir dir;
  const std::string secret = dir.Path() + "/secret.txt";
  { FILE* f = std::fopen(secret.c_str(), "w"); std::fputs("SECRET", f); std::fclose(f); }
  const std::string xxe = "<!DOCTYPE body [<!ENTITY e SYSTEM \"file://" + secret + "\">]><body><p>&e;</p></body>";
  std::string text;
  try {
    RC2Flow flow{StringRef(xxe), TextAppearanceDescriptor()};
    text = Describe(flow.GetDocument()->GetCurrentSection(), flow.GetDocument()->GetStyleManager());
  } catch (const Common::Exception&) {
  }
  EXPECT_EQ(text.find("SECRET"), std::string::npos);
  // Nested entity expansion stops at the parser's amplification limits.
  std::string bomb;
  bomb = "<!DOCTYPE body [<!ENTITY a0 \"xxxxxxxxxx\">";
  for (int i = 1; i < 10; ++i) {
    std::string refs;
    for (int k = 0; k < 10; ++k) refs += "&a" + std::to_string(i - 1) + ";";
    bomb += "<!ENTITY a" + std::to_string(i) + " \"" + refs + "\">";
  }
  bomb += "]><body><p>&a9;</p></body>";
  EXPECT_EQ(ThrownMessage([&] { RC2Flow flow{StringRef(bomb), TextAppearanceDescriptor()}; }), "XML Parsing error");
}

}  // namespace
}  // namespace Layout
}  // namespace zel
