// Consumers that hold a stream's decoded data in memory read no more of it
// than they can use: font programs, CMap and ToUnicode programs, and
// calculator functions.
#include <gtest/gtest.h>

#include <string>

#include "FontTestDocs.h"
#include "FunctionTestSupport.h"
#include "PDF/Font.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/FontImpl.h"
#include "support/FlateBomb.h"

namespace zel {
namespace PDF {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

std::string DeflateFast(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 1);
  out.resize(size);
  return out;
}

// A real program followed by 80 MiB of zeros in one Flate layer (a
// thousandfold, so no bomb by its ratio): 64 MiB of it are read, and
// FreeType still finds the font at its start.
TEST(DecodeLimit, FontProgramIsReadUpToItsLimit) {
  const std::string ttf = fonttest::ReadFile(fonttest::kDejaVuSans);
  if (ttf.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  const std::string program = DeflateFast(ttf + std::string(80 * kMiB, '\0'));
  auto doc = fonttest::MakeFontDoc(
      {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding"
           " /FontDescriptor 7 0 R >>"},
       {7, "<< /Type /FontDescriptor /Flags 32 /FontFile2 6 0 R >>"}},
      {{6, {"/Filter /FlateDecode", program}}});
  Font font(doc->GetObj(5));
  EXPECT_TRUE(font.IsEmbedded());
  UInt32 glyph = 0;
  EXPECT_TRUE(font.GetGlyphIndex('A', glyph));
  EXPECT_NE(glyph, 0u);
  EXPECT_EQ(font.GetImpl()->GetFontProgram().size(), 64 * kMiB);
}

// A ToUnicode program is read up to 16 MiB: mappings behind that are not
// read.
TEST(DecodeLimit, CMapProgramIsReadUpToItsLimit) {
  const std::string program = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                              "1 begincodespacerange <00> <FF> endcodespacerange\n"
                              "1 beginbfchar <01> <0041> endbfchar\n" +
                              std::string(20 * kMiB, ' ') +
                              "1 beginbfchar <02> <0042> endbfchar\nendcmap end end\n";
  auto doc = fonttest::MakeFontDoc({}, {{6, {"/Filter /FlateDecode", DeflateFast(program)}}});
  std::unique_ptr<Fnt::CMap> cmap = Fnt::CMap::Create(doc->GetObj(6));
  ASSERT_TRUE(cmap);
  Unicode units[4] = {};
  Int32 count = 0;
  ASSERT_TRUE(cmap->MapToUnicode(1, units, 4, count));
  EXPECT_EQ(units[0], u'A');
  EXPECT_FALSE(cmap->MapToUnicode(2, units, 4, count));
}

// A calculator program is read up to 1 MiB: operators behind that are not
// read.
TEST(DecodeLimit, CalculatorProgramIsReadUpToItsLimit) {
  const std::string dict = "/FunctionType 4 /Domain [0 1] /Range [0 1] /Filter /FlateDecode";
  test::OneFunction within(dict, DeflateFast("{ " + std::string(kMiB / 2, ' ') + "pop 0.25 }"));
  ASSERT_TRUE(within.fn.IsValid());
  EXPECT_DOUBLE_EQ(within.fn.Eval({0.5})[0], 0.25);
  test::OneFunction beyond(dict, DeflateFast("{ " + std::string(2 * kMiB, ' ') + "pop 0.25 }"));
  ASSERT_TRUE(beyond.fn.IsValid());
  EXPECT_DOUBLE_EQ(beyond.fn.Eval({0.5})[0], 0.5);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
