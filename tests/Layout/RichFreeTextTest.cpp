// Rich free text through the flow engine: the annotation hands its RC and
// style to the registered reader, rich text that cannot be read leaves the
// old appearance, and the style becomes the reader's descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Layout/FlowDocument/RC/RichTextAppearance.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/impl/LayoutFlowBox.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/RichTextLayout.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/Morlex.h"
#include "SDF/Objects.h"
#include "tests/PDF/ReaderTestUtil.h"
#include "tests/support/RecordingContentHandler.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

using PDF::Annots::FreeTextStyle;

// Puts a reader in place for one test and the earlier one back afterwards.
struct ReaderScope {
  explicit ReaderScope(PDF::Annots::RichTextReaderFn reader) : m_before(PDF::Annots::GetRichTextReader()) {
    PDF::Annots::SetRichTextReader(reader);
  }
  ~ReaderScope() { PDF::Annots::SetRichTextReader(m_before); }
  PDF::Annots::RichTextReaderFn m_before;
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

// Every element of the content, forms entered.
void WalkElements(PDF::ElementReader& reader, const std::function<void(PDF::Element*)>& visit) {
  while (PDF::Element* e = reader.Next()) {
    if (e->GetType() == PDF::Element::e_form) {
      reader.FormBegin();
      WalkElements(reader, visit);
      reader.End();
      continue;
    }
    visit(e);
  }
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
    WalkElements(reader, [&](PDF::Element* e) {
      if (e->GetType() == PDF::Element::e_path) out += "p";
      else if (e->GetType() == PDF::Element::e_text) out += "t";
    });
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

TEST(RichFreeTextTest, PlainContentsGoToTheRegisteredReaderAsEmptyRichText) {
  {
    ReaderScope scope(&MarkingReader);
    g_seen = Seen();
    Refreshed r("<< /Subtype /FreeText /Rect [0 0 200 60] /DS (font-size: 9pt) /Contents (Hello) >>");
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.writes, 1);
    EXPECT_EQ(g_seen.rich_text, "");
    EXPECT_EQ(g_seen.contents, "Hello");
    EXPECT_EQ(g_seen.default_style, "font-size: 9pt");
    EXPECT_EQ(r.Kinds(), "pp");
  }
  // Without a registered reader the plain layout sets the text.
  ReaderScope none(nullptr);
  Refreshed r("<< /Subtype /FreeText /Rect [0 0 200 60] /Contents (Hello) >>");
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

// Text elements of an appearance: text, font name, size and fill colour.
struct ShownText {
  std::string text, font;
  double size = 0;
  ColorPt color;
  double x = 0, y = 0;
  Common::Rect box;  // in the appearance's space
};
std::vector<ShownText> TextsOf(SDF::Obj* stream) {
  std::vector<ShownText> out;
  SDF::Obj* s = stream->Resolve();
  PDF::ElementReader reader;
  SDF::Obj* res = s->FindObj("Resources");
  reader.Begin(s, res ? res->Resolve() : nullptr, nullptr);
  WalkElements(reader, [&](PDF::Element* e) {
    if (e->GetType() != PDF::Element::e_text) return;
    PDF::GState* gs = e->GetGState();
    ShownText t;
    t.text = e->GetTextString().ConvertToUtf8();
    t.font = gs->GetFont().GetName();
    t.size = gs->GetFontSize() * e->GetCTM().m_a;
    t.color = gs->GetFillColor();
    const Common::Matrix2D m = e->GetCTM() * e->GetTextMatrix();
    t.x = m.m_h;
    t.y = m.m_v;
    Common::Rect box;
    if (e->GetBBox(box)) box.Normalize();
    t.box = box;
    out.push_back(t);
  });
  reader.End();
  return out;
}

// The texts in order, without the trailing blank of the last line.
std::string Joined(const std::vector<ShownText>& texts) {
  std::string out;
  for (const ShownText& t : texts) out += t.text;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string Describe(const std::vector<ShownText>& texts) {
  std::string out;
  for (const ShownText& t : texts)
    out += "'" + t.text + "' " + t.font + " " + std::to_string(t.x) + "," + std::to_string(t.y) + "\n";
  return out;
}


// The laid-out text takes its faces from the system's fonts, which the
// library finds once initialised: these checks run in a child process
// that initialises it, and report what failed on its standard error.
struct Checks {
  std::string failed;
  void Expect(bool ok, const std::string& what) {
    if (!ok) failed += what + "\n";
  }
};

void RunInitialized(const std::function<void(Checks&)>& body) {
  EXPECT_EXIT(
      {
        PDF::Morlex::Initialize();
        InstallRichTextAppearances();
        Checks checks;
        body(checks);
        if (!checks.failed.empty()) std::fprintf(stderr, "%s", checks.failed.c_str());
        PDF::Morlex::Terminate(0);
        std::_Exit(checks.failed.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RichFreeTextTest, RichTextIsLaidOutWithItsRunStyles) {
  RunInitialized([](Checks& c) {
    Refreshed r("<< /Subtype /FreeText /Rect [100 100 300 160] /Contents (Hello world) /DA (0 0 1 rg /Helv 12 Tf)"
                " /RC (<body><p>Hello <span style=\"font-weight:bold\">world</span></p></body>) >>");
    c.Expect(r.stream != nullptr, "no appearance");
    if (r.stream == nullptr) return;
    c.Expect(r.Kinds().substr(0, 1) == "p", "no box first: " + r.Kinds());
    const std::vector<ShownText> texts = TextsOf(r.stream);
    c.Expect(texts.size() >= 2, "fewer than two text runs");
    if (texts.size() < 2) return;
    c.Expect(Joined(texts) == "Hello world", "text " + Joined(texts));
    // Two runs: "world" alone in a bold face, on the line of "Hello", all
    // at 12 pt in the DA colour inside the rectangle, the line near its top.
    std::string bold, regular;
    double line = -1;
    for (const ShownText& t : texts) {
      const bool is_bold = t.font.find("Bold") != std::string::npos;
      // Spaces may share a string with the glyphs beside them.
      std::string word = t.text;
      word.erase(std::remove(word.begin(), word.end(), ' '), word.end());
      if (!word.empty()) {
        (is_bold ? bold : regular) += word;
        if (line < 0) line = t.y;
        c.Expect(std::fabs(t.y - line) < 0.01, "runs on different lines:\n" + Describe(texts));
      }
      c.Expect(std::fabs(t.size - 12) < 0.01, t.text + " size " + std::to_string(t.size));
      c.Expect(std::fabs(t.color.Get(2) - 1) < 0.01, t.text + " not blue");
      c.Expect(t.x >= 100 && t.x <= 300 && t.y > 100 && t.y < 160,
               t.text + " at " + std::to_string(t.x) + "," + std::to_string(t.y));
    }
    c.Expect(bold == "world", "bold text '" + bold + "':\n" + Describe(texts));
    c.Expect(regular == "Hello", "regular text '" + regular + "':\n" + Describe(texts));
    c.Expect(line > 135, "first line at " + std::to_string(line));
  });
}

// Drawing an appearance into a document leaves that document's producer.
TEST(RichFreeTextTest, TheAppearanceKeepsTheDocumentsProducer) {
  RunInitialized([](Checks& c) {
    PDF::test::OnePageDoc d = PDF::test::MakePage(
        {"0 0 1 1 re f"}, "<<>>",
        {{10, "<< /Subtype /FreeText /Rect [100 100 300 160] /Contents (Hello) /DA (0 g /Helv 12 Tf)"
              " /RC (<body><p>Hello</p></body>) >>"}});
    SDF::Obj* info = d.doc->CreateIndirectDict();
    info->PutNew<SDF::Str>("Producer", "theirs");
    d.doc->GetTrailer()->Resolve()->Put("Info", info);
    PDF::Annot a(d.doc->GetObj(10)->Resolve());
    PDF::RefreshAppearance(a);
    c.Expect(a.GetAppearance(PDF::Annot::e_normal) != nullptr, "no appearance");
    SDF::Obj* producer = info->Resolve()->FindObj("Producer");
    c.Expect(producer != nullptr && std::string(reinterpret_cast<const char*>(producer->GetBuffer()),
                                                producer->Size()) == "theirs",
             "the producer was replaced");
  });
}

TEST(RichFreeTextTest, StylesOfTheRichTextReadBack) {
  RunInitialized([](Checks& c) {
    struct Case {
      const char* rc;
      const char* text;
      double size;
      std::vector<double> color;
      bool slanted;
    } cases[] = {
        {"<body><p><span style=\"font-style:italic\">slanted</span></p></body>", "slanted", 12, {0, 0, 0}, true},
        {"<body><p><span style=\"color:#ff0000\">red</span></p></body>", "red", 12, {1, 0, 0}, false},
        {"<body><p><span style=\"font-size:20pt\">big</span></p></body>", "big", 20, {0, 0, 0}, false},
        {"<body><p>a &amp;lt; b</p></body>", "a &lt; b", 12, {0, 0, 0}, false},
    };
    for (const Case& k : cases) {
      Refreshed r(std::string("<< /Subtype /FreeText /Rect [0 0 300 100] /DA (0 g /Helv 12 Tf) /RC (") + k.rc +
                  ") >>");
      if (r.stream == nullptr) {
        c.Expect(false, std::string("no appearance for ") + k.rc);
        continue;
      }
      const std::vector<ShownText> texts = TextsOf(r.stream);
      if (texts.empty()) {
        c.Expect(false, std::string("no text for ") + k.rc);
        continue;
      }
      c.Expect(Joined(texts) == k.text, Joined(texts) + " for " + k.rc);
      c.Expect(std::fabs(texts[0].size - k.size) < 0.01, std::string("size for ") + k.rc);
      for (int i = 0; i < 3; ++i)
        c.Expect(std::fabs(texts[0].color.Get(i) - k.color[i]) < 0.01, std::string("colour for ") + k.rc);
      if (k.slanted)
        c.Expect(texts[0].font.find("Italic") != std::string::npos ||
                     texts[0].font.find("Oblique") != std::string::npos,
                 "not slanted: " + texts[0].font);
    }
  });
}

TEST(RichFreeTextTest, TheAppearanceTextReadsBackThroughPdftotext) {
  RunInitialized([](Checks& c) {
    Refreshed r("<< /Subtype /FreeText /Rect [100 100 300 160] /Contents (Hello world) /DA (0 g /Helv 12 Tf)"
                " /RC (<body><p>Hello <span style=\"font-weight:bold\">world</span></p></body>) >>");
    if (r.stream == nullptr) return c.Expect(false, "no appearance");
    // The page draws the appearance, so that a text extractor sees it.
    SDF::Obj* page = r.d.page->Resolve();
    SDF::Obj* xobjects = new SDF::Dict();
    xobjects->Put("Fm0", r.annot->FindObj("AP")->Resolve()->FindObj("N"));
    SDF::Obj* resources = new SDF::Dict();
    resources->Put("XObject", xobjects);
    page->Put("Resources", resources);
    page->Put("Contents", r.d.doc->CreateIndirectStream(StringRef("q /Fm0 Do Q")));
    testing_support::TempDir dir;
    const std::string pdf = dir.File("rich.pdf"), txt = dir.File("rich.txt");
    r.d.doc->SaveToPath(pdf, SDF::SDFDoc::e_classic_xref);
    c.Expect(std::system(("pdftotext '" + pdf + "' '" + txt + "' 2>/dev/null").c_str()) == 0, "pdftotext failed");
    std::string text = testing_support::TempDir::Read(txt);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
    c.Expect(text == "Hello world", "pdftotext read '" + text + "'");
  });
}

// The edge of a text box that faces the top of a turned text: the top for
// no turn, the left for 90, the bottom for 180, the right for 270.
double TopEdge(const Common::Rect& b, Int32 rotation) {
  switch (rotation) {
    case 90: return -b.x1;
    case 180: return -b.y1;
    case 270: return b.x2;
    default: return b.y2;
  }
}

TEST(RichFreeTextTest, TheFirstLineIsMovedToTheTopOfTheBox) {
  RunInitialized([](Checks& c) {
    // Border 2: the text box lies 1 + 3 inside the rectangle and the first
    // line's glyphs start 3 below its top, 7 from the rectangle's edge.
    struct Case {
      const char* name;
      Int32 rotation;
      const char* rc;
      double top;  // the top edge as TopEdge gives it
    } cases[] = {
        {"one line", 0, "<body><p>Hello world</p></body>", 200 - 7},
        {"a larger run", 0, "<body><p>small <span style=\"font-size:20pt\">Big</span></p></body>", 200 - 7},
        {"two paragraphs", 0, "<body><p>one</p><p><span style=\"font-size:18pt\">two</span></p></body>", 200 - 7},
        {"turned 90", 90, "<body><p>Hello world</p></body>", -(100 + 7)},
        {"turned 180", 180, "<body><p>Hello world</p></body>", -(100 + 7)},
        {"turned 270", 270, "<body><p>Hello world</p></body>", 300 - 7},
    };
    for (const Case& k : cases) {
      Refreshed r(std::string("<< /Subtype /FreeText /Rect [100 100 300 200] /BS << /W 2 >> /Rotate ") +
                  std::to_string(k.rotation) + " /DA (0 g /Helv 12 Tf) /RC (" + k.rc + ") >>");
      if (r.stream == nullptr) {
        c.Expect(false, std::string("no appearance: ") + k.name);
        continue;
      }
      const std::vector<ShownText> texts = TextsOf(r.stream);
      if (texts.empty()) {
        c.Expect(false, std::string("no text: ") + k.name);
        continue;
      }
      // The first line: the runs that share the first run's baseline.
      double top = -1e9;
      for (const ShownText& t : texts) {
        const double along = k.rotation == 90 || k.rotation == 270 ? t.x : t.y;
        const double first = k.rotation == 90 || k.rotation == 270 ? texts[0].x : texts[0].y;
        if (std::fabs(along - first) < 0.5) top = std::max(top, TopEdge(t.box, k.rotation));
      }
      c.Expect(std::fabs(top - k.top) < 1, std::string(k.name) + ": first line's top at " + std::to_string(top) +
                                               ", not " + std::to_string(k.top) + "\n" + Describe(texts));
    }
  });
}

TEST(RichFreeTextTest, RedactionOverlayTextGoesThroughTheFlowLayout) {
  RunInitialized([](Checks& c) {
    struct Case {
      const char* name;
      const char* extra;
      const char* text;  // the start of what reads back
      bool repeated;
    } cases[] = {
        {"once", "/OverlayText (Hidden words)", "Hidden words", false},
        {"repeated", "/OverlayText (X) /Repeat true", "X X X", true},
    };
    for (const Case& k : cases) {
      Refreshed r(std::string("<< /Subtype /Redact /Rect [100 100 300 140] /BS << /W 4 >> /IC [0 0 1]"
                              " /DA (1 0 0 RG 0 0 1 rg /Helv 10 Tf) ") +
                  k.extra + " >>");
      SDF::Obj* ro = r.annot->FindObj("RO");
      if (ro == nullptr) {
        c.Expect(false, std::string("no overlay: ") + k.name);
        continue;
      }
      const std::vector<ShownText> texts = TextsOf(ro);
      const std::string joined = Joined(texts);
      c.Expect(joined.rfind(k.text, 0) == 0, std::string(k.name) + ": text '" + joined + "'");
      if (texts.empty()) continue;
      // In the DA's stroke colour (red), at 10 pt, the first line's top
      // 1.5 border widths (6) below the area's top, every run inside the
      // area (the line may start a point before its edge). The area is the
      // rectangle, grown by the outline's half width when it was drawn.
      SDF::Obj* rect = r.annot->FindObj("Rect");
      const double left = rect->GetAt(0)->GetNumber(), bottom = rect->GetAt(1)->GetNumber();
      const double right = rect->GetAt(2)->GetNumber(), top = rect->GetAt(3)->GetNumber();
      c.Expect(std::fabs(texts[0].color.Get(0) - 1) < 0.01 && std::fabs(texts[0].color.Get(2)) < 0.01,
               std::string(k.name) + ": not red");
      c.Expect(std::fabs(texts[0].size - 10) < 0.01, std::string(k.name) + ": size " + std::to_string(texts[0].size));
      c.Expect(std::fabs(texts[0].box.y2 - (top - 6)) < 1,
               std::string(k.name) + ": first line's top at " + std::to_string(texts[0].box.y2) + " in an area up to " +
                   std::to_string(top));
      // Repeated text fills the area and is clipped to it; text set once
      // stays inside (the page is half a size wider than the area).
      if (k.repeated) continue;
      for (const ShownText& t : texts)
        c.Expect(t.box.y1 >= bottom - 3 && t.box.y2 <= top && t.x >= left - 1.5 && t.box.x2 <= right + 5,
                 std::string(k.name) + ": outside the area\n" + Describe(texts));
    }
  });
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
  style.descriptor_font = PDF::Annots::ReadDescriptorFont(d.doc->GetObj(10));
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

  // Without a descriptor record there is none; a font dictionary alone
  // does not make one.
  style.descriptor_font.reset();
  style.font_dict = d.doc->GetObj(10)->Resolve();
  EXPECT_FALSE(DescriptorFromFreeTextStyle(style).has_font_descriptor);
  EXPECT_FALSE(PDF::Annots::ReadDescriptorFont(nullptr));
  EXPECT_FALSE(PDF::Annots::ReadDescriptorFont(d.doc->GetObj(11)));  // no FontDescriptor in a descriptor
}

TEST(RichFreeTextTest, TheBoxCarriesGlyphRunsOnlyWhenAsked) {
  RunInitialized([](Checks& c) {
    TextAppearanceDescriptor d;
    d.da_font_name = "Helvetica";
    for (const FlowBoxGlyphs glyphs : {FlowBoxGlyphs::kDraw, FlowBoxGlyphs::kRecordOnly}) {
      RC2Flow flow(StringRef("<body><p>Hello <span style=\"font-weight:bold\">world</span></p></body>"), d);
      zel::test::RecordingContentHandler out;
      const Int32 height = LayoutFlowBox(*flow.GetDocument(), out, 200, 60, glyphs);
      c.Expect(height == 60 * 40, "page height " + std::to_string(height));
      Int32 runs = 0;
      for (const std::string& call : out.Calls()) runs += call.rfind("ShowGlyphs", 0) == 0;
      if (glyphs == FlowBoxGlyphs::kDraw) c.Expect(runs >= 2, "glyph runs: " + std::to_string(runs) + "\n" + out.Text());
      else c.Expect(runs == 0, "glyph runs without glyph output: " + std::to_string(runs));
    }
  });
}

TEST(RichFreeTextTest, LargestRunFontSize) {
  TextAppearanceDescriptor d;
  d.font_size = 10;
  RC2Flow flow(StringRef("<body><p>a<span style=\"font-size:18pt\">b</span></p><p>c</p></body>"), d);
  EXPECT_DOUBLE_EQ(MaxRunFontSize(flow.GetDocument()->GetCurrentSection()), 18);
  // The walk keeps its open elements on a stack of its own: a text nested
  // far deeper than the call stack could follow is still reached.
  iContentNode* section = flow.GetDocument()->GetCurrentSection();
  iContentNode* deepest = section;
  for (int i = 0; i < 50000; ++i) deepest = deepest->AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(-1));
  section->MoveChild(section->FirstChild(), deepest, kInsertAtPosition, PositionRef(-1));
  EXPECT_DOUBLE_EQ(MaxRunFontSize(section), 18);
}

// Free-text appearances of one document that ask for the same font share
// one font object, whether their text is rich or plain.
TEST(RichFreeTextTest, EqualFontsOfSeveralAppearancesAreOneObject) {
  RunInitialized([](Checks& c) {
    const std::map<int, std::string> objects = {
        {11, "<< /Subtype /FreeText /Rect [100 300 300 360] /Contents (First note) /DA (0 g /Helv 12 Tf) >>"},
        {12, "<< /Subtype /FreeText /Rect [100 100 300 160] /Contents (Third) /DA (0 g /Helv 12 Tf)"
             " /RC (<body><p>Third</p></body>) >>"}};
    Refreshed r("<< /Subtype /FreeText /Rect [100 400 300 460] /Contents (Zeroth) /DA (0 g /Helv 12 Tf) >>", objects);
    // The fonts named by the appearance and the forms it draws.
    std::function<void(SDF::Obj*, int, std::set<SDF::Obj*>&)> fonts_of = [&](SDF::Obj* s, int depth,
                                                                          std::set<SDF::Obj*>& out) {
      SDF::Obj* res = s->FindObj("Resources");
      if (!res || depth > 4) return;
      for (const char* kind : {"Font", "XObject"}) {
        SDF::Obj* d = res->Resolve()->FindObj(kind);
        if (!d || !d->Resolve()->IsDict()) continue;
        for (SDF::DictIterator it = d->Resolve()->DictBegin(); it != d->Resolve()->DictEnd(); ++it) {
          if (kind[0] == 'F') out.insert(it->second->Resolve());
          else if (it->second->Resolve()->IsStream()) fonts_of(it->second->Resolve(), depth + 1, out);
        }
      }
    };
    std::set<SDF::Obj*> all;
    for (int n : {10, 11, 12}) {
      PDF::Annot a(r.d.doc->GetObj(n)->Resolve());
      if (n != 10) PDF::RefreshAppearance(a);
      SDF::Obj* s = a.GetAppearance(PDF::Annot::e_normal);
      std::set<SDF::Obj*> own;
      if (s) fonts_of(s->Resolve(), 0, own);
      c.Expect(own.size() == 1, "annotation " + std::to_string(n) + " names " + std::to_string(own.size()) + " fonts");
      all.insert(own.begin(), own.end());
    }
    c.Expect(all.size() == 1, std::to_string(all.size()) + " font objects for one font");
  });
}

}  // namespace
}  // namespace Layout
}  // namespace zel
