// Type 3 fonts end to end: the built program converts a page whose Type 3
// glyphs are paths, and one glyph that shows text in its own font, with
// every font option; the glyphs come out once each, in em units, with the
// rules of every style class their content uses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "PageTestUtil.h"
#include "support/PdfBuilder.h"

using namespace zel;
using namespace zel::dravik::test;

namespace {

// Codes A to D draw glyphs a to d; the page shows A, B and C. Glyph c
// shows "CD" in its own font: itself, and d, which no page text uses.
std::string Type3Document() {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /T3 5 0 R >> >> "
              "/Contents 4 0 R >>");
  b.Stream(4, "", "BT /T3 40 Tf 20 100 Td (ABC) Tj ET");
  b.Object(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
              "/CharProcs << /a 6 0 R /b 7 0 R /c 8 0 R /d 9 0 R >> "
              "/Encoding << /Type /Encoding /Differences [65 /a /b /c /d] >> /FirstChar 65 /LastChar 68 "
              "/Widths [1000 500 1000 250] /Resources << /Font << /T3 5 0 R >> >> >>");
  b.Stream(6, "", "1000 0 0 0 1000 1000 d1 100 100 800 800 re f");
  b.Stream(7, "", "500 0 0 0 500 1000 d1 0 0 m 500 0 l 250 900 l h f");
  b.Stream(8, "", "1000 0 d0 0 0 1 rg BT /T3 500 Tf (CD) Tj ET 1 0 0 RG 0 0 m 1000 1000 l S");
  b.Stream(9, "", "250 0 0 0 250 250 d1 0 0 250 250 re f");
  return b.FinishClassic("/Root 1 0 R");
}

struct ProgramRun {
  std::string output;
  int status = -1;
};

ProgramRun RunProgram(const std::string& folder, const std::string& options) {
  // The time limit turns endless recursion into a failure, not a hang.
  const std::string cmd = "cd '" + folder + "' && timeout 120 " DRAVIK_PROGRAM " --flatten off --nothumbs " +
                          options + " -o out t3.pdf </dev/null 2>&1";
  ProgramRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Every name in class="..." attributes, and every name a rule defines.
std::set<std::string> Matches(const std::string& text, const std::regex& re) {
  std::set<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
    const std::string list = (*it)[1];
    std::size_t at = 0;
    while (at < list.size()) {
      const std::size_t space = list.find(' ', at);
      const std::string name = list.substr(at, space == std::string::npos ? std::string::npos : space - at);
      if (!name.empty()) out.insert(name);
      if (space == std::string::npos) break;
      at = space + 1;
    }
  }
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(Type3Run, GlyphContentConvertsWithEveryFontOption) {
  struct Case {
    const char* options;
    const char* font_file;  // where the font goes ("" inside the page)
  } cases[] = {
      {"", "out/t3_fnt0.svg"},
      {"--svgfonts", "out/t3_fnt0.svg"},
      {"--embedfonts", ""},
      {"--svgfonts --embedfonts", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("options: ") + c.options);
    testing_support::TempDir dir;
    {
      const std::string bytes = Type3Document();
      std::FILE* f = std::fopen(dir.File("t3.pdf").c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    const ProgramRun run = RunProgram(dir.Path(), c.options);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;

    const std::string page = ReadFile(dir.File("out/t3.svg"));
    ASSERT_FALSE(page.empty()) << run.output;
    EXPECT_TRUE(IsWellFormedXml(page));
    const std::string font = *c.font_file ? ReadFile(dir.File(c.font_file)) : page;
    ASSERT_FALSE(font.empty());
    EXPECT_TRUE(IsWellFormedXml(font));
    if (*c.font_file) EXPECT_EQ(page.find("<glyph"), std::string::npos);

    // Glyphs a, b, c from the page text and d from glyph c, once each,
    // in em units through the font matrix.
    EXPECT_NE(font.find("<font-face  font-family=\"fnt0\" units-per-em=\"1\">"), std::string::npos);
    for (const char* glyph : {"<glyph unicode=\"a\" horiz-adv-x=\"1\">", "<glyph unicode=\"b\" horiz-adv-x=\"0.5\">",
                              "<glyph unicode=\"c\" horiz-adv-x=\"1\">", "<glyph unicode=\"d\" horiz-adv-x=\"0.25\">"})
      EXPECT_EQ(Count(font, glyph), 1) << glyph;
    EXPECT_EQ(Count(font, "<glyph "), 4);
    EXPECT_EQ(Count(font, "transform=\"matrix(0.001 0 0 0.001 0 0)\""), 4);
    EXPECT_NE(font.find("M100 100 L900 100 L900 900 L100 900 Z"), std::string::npos);
    EXPECT_NE(font.find("M0 0 L500 0 L250 900 Z"), std::string::npos);
    // Glyph c keeps its text in its own font and its red stroke.
    const std::size_t c_at = font.find("<glyph unicode=\"c\"");
    const std::string glyph_c = font.substr(c_at, font.find("</glyph>", c_at) - c_at);
    EXPECT_NE(glyph_c.find(">cd</tspan>"), std::string::npos) << glyph_c;

    // Every class the glyphs (and the page) use has its rule in the same file.
    const std::regex uses("class=\"([^\"]*)\"");
    const std::regex rules("\\n\\.(ps[0-9]+) \\{");
    for (const std::string* file : {&page, &font}) {
      const std::set<std::string> used = Matches(*file, uses);
      const std::set<std::string> defined = Matches(*file, rules);
      for (const std::string& name : used) EXPECT_TRUE(defined.count(name)) << name << " has no rule";
    }
    EXPECT_NE(font.find("stroke:#FF0000;"), std::string::npos);
    EXPECT_NE(font.find("fill:#0000FF;"), std::string::npos);
  }
}

// A glyph that draws an image the page drew before it: each file that
// refers to the image by id holds that id, whether the font has a file of
// its own or sits in the page.
TEST(Type3Run, GlyphImagesAreDefinedInTheFileThatUsesThem) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
              "/Resources << /Font << /T3 5 0 R >> /XObject << /Im1 7 0 R >> >> /Contents 4 0 R >>");
  b.Stream(4, "", "q 50 0 0 50 10 10 cm /Im1 Do Q BT /T3 20 Tf 100 100 Td (a) Tj ET");
  b.Object(5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
              "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
              "/LastChar 97 /Widths [1000] /Resources << /XObject << /Im1 7 0 R >> >> >>");
  b.Stream(6, "", "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm /Im1 Do Q");
  b.Stream(7, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
           std::string("\xC8\x0A\x0A\x0A\xC8\x0A\x0A\x0A\xC8\xC8\xC8\x0A", 12));
  const std::regex refs("href=\"#([^\"]*)\"");
  const std::regex ids(" id=\"([^\"]*)\"");
  for (const char* options : {"", "--embedfonts"}) {
    SCOPED_TRACE(std::string("options: ") + options);
    testing_support::TempDir dir;
    dir.Write("t3.pdf", b.FinishClassic("/Root 1 0 R"));
    const ProgramRun run = RunProgram(dir.Path(), options);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string page = ReadFile(dir.File("out/t3.svg"));
    const std::string font = *options ? page : ReadFile(dir.File("out/t3_fnt0.svg"));
    ASSERT_NE(font.find("<glyph"), std::string::npos);
    for (const std::string* file : {&page, &font}) {
      const std::set<std::string> defined = Matches(*file, ids);
      for (const std::string& id : Matches(*file, refs)) EXPECT_TRUE(defined.count(id)) << id << " is not defined";
    }
    // The glyph draws the image.
    const std::size_t glyph = font.find("<glyph");
    EXPECT_TRUE(font.find("<image", glyph) != std::string::npos || font.find("<use", glyph) != std::string::npos);
  }
}
