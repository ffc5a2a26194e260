/*
 * Exercises the symbol font helpers: finding a base code from a font name, moving codes and UTF-8
 * text into that base's range, and converting between symbol codes and Unicode through per-font
 * tables. Most tests hold fixed expected values. The last one compares whole decode arrays with
 * mapping data read from disk and skips itself when that data is absent, so a pass on a bare
 * machine says nothing about the full dingbat tables.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FontSupport/SymbolFontCodes.h"

using namespace zel::FontSupport;
using zel::UInt32;

// Case and the separator before the digit do not matter, but the rest of the name must match
// whole: "Wingdings 12" and "Symbol MT" give 0, the result for a name with no base.
TEST(SymbolFontCodes, FontBases) {
  const struct {
    const char* name;
    UInt32 base;
  } cases[] = {{"WINGDINGS", 0xEE00}, {"Wingdings 2", 0xEF00}, {"Wingdings-3", 0xE100},
               {"Symbol", 0xED00},    {"webdings", 0xE200},    {"Wingdings 12", 0},
               {"Symbol MT", 0},      {"Wingdings 4", 0},      {"Arial", 0}};
  for (const auto& c : cases) EXPECT_EQ(GetSymbolFontBase(c.name), c.base) << c.name;
}

TEST(SymbolFontCodes, MapToSymbolRange) {
  // The low byte is kept and the base replaced: 0x41 and 0xF041 both become 0xEE41. A code outside
  // those ranges, such as 0x4E00, passes through.
  EXPECT_EQ(MapToSymbolRange(0x41, 0xEE00), 0xEE41u);
  EXPECT_EQ(MapToSymbolRange(0xF041, 0xEE00), 0xEE41u);
  EXPECT_EQ(MapToSymbolRange(0x4E00, 0xEE00), 0x4E00u);
  const UInt32* decode = SymbolCodeTable::ForBase(0xED00)->GetDecodeArray();
  EXPECT_EQ(MapToSymbolRange(0x41, 0xED00, decode), 0xED41u);
  // With a decode array, a byte the font does not map gives the marker value instead of 0xED7F.
  EXPECT_EQ(MapToSymbolRange(0x7F, 0xED00, decode), kUnmappedSymbol);
}

TEST(SymbolFontCodes, RemapText) {
  std::vector<UInt32> scratch;
  std::string text = "A B";
  RemapTextToSymbolRange(text, 0xF000, scratch);
  // The bytes are U+F041 and U+F042; the space between them stays a plain 0x20.
  EXPECT_EQ(text, "\xEF\x81\x81 \xEF\x81\x82");
  std::string sym = "A\x7F\xE4\xB8\x80";  // A, DEL, U+4E00
  RemapTextToSymbolRange(sym, 0xED00, scratch, SymbolCodeTable::ForBase(0xED00)->GetDecodeArray());
  EXPECT_EQ(sym, "\xEE\xB5\x81\xEF\xA3\xBF\xE4\xB8\x80");  // unmapped DEL becomes U+F8FF
}

TEST(SymbolFontCodes, DecodeAndEncode) {
  const struct {
    UInt32 code;
    UInt32 expected;
  } cases[] = {{0xED41, 0x0391}, {0xED61, 0x03B1}, {0xEE41, 0x270C}, {0xE261, 0x2714},
               {0xE141, 0x2B91}, {0xEF41, 0x261B}, {0xF041, 0xF041}, {0x41, 0x41},
               {0xED7F, 0xF000}, {0x1ED41, 0x1ED41}};
  // A code is split into base and byte, so 0xED41 looks up byte 0x41 in the 0xED00 table. Codes
  // outside the tables' ranges come back unchanged, and 0x1ED41 must not be cut to 16 bits and
  // taken for 0xED41. An unmapped byte, 0xED7F, gives 0xF000.
  for (const auto& c : cases) EXPECT_EQ(DecodeSymbolCode(c.code), c.expected) << std::hex << c.code;

  const SymbolCodeTable* symbol = SymbolCodeTable::ByName("Symbol");
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->MappedByteCount(), 189u);
  EXPECT_EQ(symbol->GetDecodeArray()[0x20], 0x20u);
  zel::UInt8 b = 0;
  // The plain space, its 0xF000-range form and the no-break space all encode to the same byte.
  for (UInt32 u : {0x20u, 0xF020u, 0xA0u}) {
    ASSERT_TRUE(EncodeSymbolChar(*symbol, u, b)) << u;
    EXPECT_EQ(b, 0x20);
  }
  EXPECT_TRUE(EncodeSymbolChar(*symbol, 0x3B1, b));
  EXPECT_EQ(b, 0x61);
  EXPECT_FALSE(EncodeSymbolChar(*symbol, 0x4E00, b));
  EXPECT_EQ(SymbolCodeTable::ByName("IBM850")->GetEncodeList().size(), 256u);
  EXPECT_EQ(SymbolCodeTable::Get(0)->GetName(), zel::StringRef("Invalid"));
  // Index 0 is a real table object, while an index past the last table gives null.
  EXPECT_EQ(SymbolCodeTable::Get(16), nullptr);
}

namespace {

// The dingbat-to-Unicode mapping data when installed (npm package
// "dingbat-to-unicode"): per font, byte code to Unicode value. The file is a
// script whose data object has one `"FONT": {` line per font and one
// `code: value,` line per byte; only those lines are read.
std::map<std::string, std::map<UInt32, UInt32>> LoadDingbatData() {
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("ZEL_DINGBAT_DATA")) candidates.emplace_back(env);
  for (const char* root : {"/usr/lib/node_modules", "/usr/local/lib/node_modules"})
    candidates.push_back(std::string(root) + "/dingbat-to-unicode/dist/dingbats.js");
  std::map<std::string, std::map<UInt32, UInt32>> fonts;
  for (const std::string& path : candidates) {
    std::ifstream in(path);
    if (!in) continue;
    std::string line, font;
    while (std::getline(in, line)) {
      // The first and last quotes bound the font name, and a brace must follow them, so
      // `"WINGDINGS 2": {` yields WINGDINGS 2.
      const std::size_t q1 = line.find('"'), q2 = line.rfind('"');
      if (q1 != std::string::npos && q2 > q1 && line.find('{', q2) != std::string::npos) {
        font = line.substr(q1 + 1, q2 - q1 - 1);
        continue;
      }
      unsigned code = 0, value = 0;
      // The leading blank in the format skips indentation. Pairs seen before the first font line
      // are dropped, as they belong to no font.
      if (!font.empty() && std::sscanf(line.c_str(), " %u: %u", &code, &value) == 2) fonts[font][code] = value;
    }
    // The first candidate that yields data wins; one that opens but holds no usable lines falls
    // through to the next.
    if (!fonts.empty()) break;
  }
  return fonts;
}

}  // namespace

TEST(SymbolFontCodes, DingbatTablesMatchTheMappingData) {
  const auto data = LoadDingbatData();
  if (data.empty()) GTEST_SKIP() << "dingbat-to-unicode data not installed";
  const struct {
    const char* table;
    const char* font;
  } fonts[] = {{"Wingdings1", "WINGDINGS"}, {"Wingdings2", "WINGDINGS 2"}, {"Wingdings3", "WINGDINGS 3"},
               {"Webdings", "WEBDINGS"}};
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.table);
    const SymbolCodeTable* table = SymbolCodeTable::ByName(f.table);
    ASSERT_NE(table, nullptr);
    const auto it = data.find(f.font);
    ASSERT_NE(it, data.end());
    ASSERT_GT(it->second.size(), 200u);  // the data covers (nearly) every byte
    UInt32 expected_bytes = 0;
    for (UInt32 b = 0; b < 256; ++b) {
      const auto v = it->second.find(b);
      // Bytes missing from the data and values above 0xFFFF are both expected as 0, the decode
      // array's mark for an unmapped byte.
      UInt32 want = v != it->second.end() && v->second <= 0xFFFF ? v->second : 0;
      // The one row kept from outside the data: a plane-one hand as U+261B.
      if (std::string(f.table) == "Wingdings2" && b == 0x41) want = 0x261B;
      if (want) ++expected_bytes;
      EXPECT_EQ(table->GetDecodeArray()[b], want) << "byte 0x" << std::hex << b;
    }
    EXPECT_EQ(table->MappedByteCount(), expected_bytes);
    // One pair per byte: nothing else to encode.
    EXPECT_EQ(table->GetEncodeList().size(), expected_bytes);
  }
}
