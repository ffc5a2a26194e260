// Rich free text through the flow engine: the annotation hands its RC and
// style to the registered reader, rich text that cannot be read leaves the
// old appearance, and the style becomes the reader's descriptor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/RC/RichTextAppearance.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/RichTextLayout.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "SDF/Objects.h"
#include "tests/PDF/ReaderTestUtil.h"

namespace zel {
namespace Layout {
namespace {

using PDF::Annots::FreeTextStyle;

// Puts a reader in place for one test and the flow's back afterwards.
struct ReaderScope {
  explicit ReaderScope(PDF::Annots::RichTextReaderFn reader) { PDF::Annots::SetRichTextReader(reader); }
  ~ReaderScope() { InstallRichTextAppearances(); }
};

struct Seen {
  std::string rich_text, contents, default_style;
  double font_size = 0;
  Int32 calls = 0, writes = 0;
  Common::Rect box;
};
Seen g_seen;

// Draws one rectangle the size of the box it is given.
class MarkingLayout final : public PDF::Annots::iRichTextLayout {
 public:
  PDF::Annots::PlainTextResult Write(PDF::ElementWriter& writer, PDF::ElementBuilder& builder, SDF::SDFDoc&,
                                     const Common::Rect& box, const PDF::Annots::PlainTextPlacement&) override {
    ++g_seen.writes;
    g_seen.box = box;
    builder.Reset();
    PDF::Element* rect = builder.CreateRect(box.x1, box.y1, box.Width(), box.Height());
    rect->SetPathFill(true);
    writer.WriteElement(rect);
    return PDF::Annots::PlainTextResult();
  }
};

std::unique_ptr<PDF::Annots::iRichTextLayout> MarkingReader(const std::string& rich_text, const FreeTextStyle& style) {
  ++g_seen.calls;
  g_seen.rich_text = rich_text;
  g_seen.contents = style.contents.ConvertToUtf8();
  g_seen.default_style = style.default_style;
  g_seen.font_size = style.font_size;
  return std::make_unique<MarkingLayout>();
}

struct Refreshed {
  PDF::test::OnePageDoc d;
  SDF::Obj* annot = nullptr;
  SDF::Obj* stream = nullptr;
  explicit Refreshed(const std::string& dict, const std::map<int, std::string>& more = {}) {
    std::map<int, std::string> objects = more;
    objects[10] = dict;
    d = PDF::test::MakePage({"0 0 1 1 re f"}, "<<>>", objects);
    annot = d.doc->GetObj(10)->Resolve();
    PDF::Annot a(annot);
    PDF::RefreshAppearance(a);
    stream = a.GetAppearance(PDF::Annot::e_normal);
  }
  // Element kinds of the appearance: "p" per path, "t" per text.
  std::string Kinds() const {
    std::string out;
    if (stream == nullptr) return out;
    SDF::Obj* s = stream->Resolve();
    PDF::ElementReader reader;
    SDF::Obj* res = s->FindObj("Resources");
    reader.Begin(s, res ? res->Resolve() : nullptr, nullptr);
    while (PDF::Element* e = reader.Next()) {
      if (e->GetType() == PDF::Element::e_path) out += "p";
      else if (e->GetType() == PDF::Element::e_text) out += "t";
    }
    reader.End();
    return out;
  }
};

TEST(RichFreeTextTest, RichTextGoesToTheRegisteredReaderWithTheStyle) {
  ReaderScope scope(&MarkingReader);
  g_seen = Seen();
  Refreshed r("<< /Subtype /FreeText /Rect [0 0 200 60] /DA (/Helv 10 Tf) /DS (font-size: 11pt)"
              " /Contents (Hello world) /RC (<body><p>Hello <span style=\"font-weight:bold\">world</span></p></body>) >>");
  ASSERT_NE(r.stream, nullptr);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.writes, 1);
  EXPECT_EQ(g_seen.rich_text, "<body><p>Hello <span style=\"font-weight:bold\">world</span></p></body>");
  EXPECT_EQ(g_seen.contents, "Hello world");
  EXPECT_EQ(g_seen.default_style, "font-size: 11pt");
  EXPECT_DOUBLE_EQ(g_seen.font_size, 11);
  // The box, then the reader's rectangle; no plain text.
  EXPECT_EQ(r.Kinds(), "pp");
  EXPECT_GT(g_seen.box.Width(), 100);
}

TEST(RichFreeTextTest, WithoutRichTextThePlainLayoutDraws) {
  ReaderScope scope(&MarkingReader);
  g_seen = Seen();
  Refreshed r("<< /Subtype /FreeText /Rect [0 0 200 60] /Contents (Hello) >>");
  EXPECT_EQ(g_seen.calls, 0);
  EXPECT_EQ(r.Kinds(), "pt");
}

TEST(RichFreeTextTest, RichTextThatIsNotXmlKeepsTheOldAppearance) {
  ReaderScope scope(nullptr);
  InstallRichTextAppearances();
  const char* old_appearance = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 12 >>stream\n"
                               "0 0 5 5 re f\nendstream";
  Refreshed r("<< /Subtype /FreeText /Rect [0 0 200 60] /Contents (x) /RC (<body><p>x</b></body>)"
              " /AP << /N 11 0 R >> >>",
              {{11, old_appearance}});
  ASSERT_NE(r.stream, nullptr);
  EXPECT_EQ(r.stream->Resolve(), r.d.doc->GetObj(11)->Resolve());
  EXPECT_EQ(r.Kinds(), "p");
}

TEST(RichFreeTextTest, WellFormedRichTextGetsAnAppearance) {
  ReaderScope scope(nullptr);
  InstallRichTextAppearances();
  Refreshed r("<< /Subtype /FreeText /Rect [0 0 200 60] /Contents (Hello world) /DA (0 0 1 rg /Helv 12 Tf)"
              " /RC (<body><p>Hello <span style=\"font-weight:bold\">world</span></p></body>) >>");
  ASSERT_NE(r.stream, nullptr);
  // The box is drawn before the text.
  EXPECT_EQ(r.Kinds().substr(0, 1), "p");
}

TEST(RichFreeTextTest, TheStyleBecomesTheDescriptor) {
  PDF::test::OnePageDoc d = PDF::test::MakePage(
      {"0 0 1 1 re f"}, "<<>>",
      {{10, "<< /Type /Font /BaseFont /Foo-BoldItalic /FontDescriptor 11 0 R >>"},
       {11, "<< /Type /FontDescriptor /FontFamily (Foo Sans) /FontName /Foo-BoldItalic /FontWeight 700"
            " /Flags 96 >>"}});
  FreeTextStyle style;
  style.default_style = "color: #00ff00";
  style.font_name = "Foo-BoldItalic";
  style.font_size = 9.5;
  style.char_spacing = 0.5;
  style.leading = 14;
  style.horizontal_scale = 90;
  style.color_given = true;
  style.size_given = true;
  style.alignment = 1;
  style.opacity = 0.5;
  style.text_color = ColorPt(1, 0.5, 0.25);
  style.contents = UString(StringRef("a\nb"));
  style.font_dict = d.doc->GetObj(10)->Resolve();
  const TextAppearanceDescriptor t = DescriptorFromFreeTextStyle(style);
  EXPECT_EQ(t.default_style, "color: #00ff00");
  EXPECT_EQ(t.da_font_name, "Foo-BoldItalic");
  EXPECT_DOUBLE_EQ(t.font_size, 9.5);
  EXPECT_DOUBLE_EQ(t.char_spacing, 0.5);
  EXPECT_DOUBLE_EQ(t.leading, 14);
  EXPECT_DOUBLE_EQ(t.horizontal_scaling, 90);
  EXPECT_TRUE(t.use_da_color);
  EXPECT_FALSE(t.use_da_font);
  EXPECT_TRUE(t.use_da_size);
  ASSERT_TRUE(t.has_font_descriptor);
  EXPECT_EQ(t.descriptor_family, "Foo Sans");
  EXPECT_EQ(t.descriptor_font_name, "Foo-BoldItalic");
  EXPECT_EQ(t.descriptor_weight, 700);
  EXPECT_TRUE(t.descriptor_italic);
  // Colour bytes are the components times 255, truncated.
  EXPECT_EQ(t.color & 0xFFFFFFu, 0xFF7F3Fu);
  EXPECT_EQ(t.contents, "a\nb");
  EXPECT_EQ(t.quadding, 1);
  EXPECT_DOUBLE_EQ(t.opacity, 0.5);

  // Without a font dictionary there is no descriptor.
  style.font_dict = nullptr;
  EXPECT_FALSE(DescriptorFromFreeTextStyle(style).has_font_descriptor);
}

TEST(RichFreeTextTest, LargestRunFontSize) {
  TextAppearanceDescriptor d;
  d.font_size = 10;
  RC2Flow flow(StringRef("<body><p>a<span style=\"font-size:18pt\">b</span></p><p>c</p></body>"), d);
  EXPECT_DOUBLE_EQ(MaxRunFontSize(flow.GetDocument()->GetCurrentSection()), 18);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
