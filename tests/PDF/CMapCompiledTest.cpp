// The compiled table of the predefined CMaps against the CMap reader: every
// predefined program, read from the resource document, gives the same maps,
// flags and used CMap as the table, and both answer alike around every key;
// a damaged table gives no CMap instead of reading out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Common/BuiltinData.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/CMapCompiled.h"
#include "PDF/Font/CMapStm.h"
#include "support/TestData.h"

namespace zel {
namespace PDF {
namespace Fnt {
namespace {

std::vector<std::string> PredefinedNames() {
  std::ifstream in(testing_support::TestDataPath("../../PDF/Font/PredefinedCMaps.txt"));
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#' && line != "Identity-H" && line != "Identity-V") names.push_back(line);
  return names;
}

std::unique_ptr<CompiledCMap> Compiled(const char* name) {
  std::unique_ptr<CMap> cmap = CreateCompiledCMap(name);
  auto* compiled = dynamic_cast<CompiledCMap*>(cmap.get());
  if (!compiled) return nullptr;
  cmap.release();
  return std::unique_ptr<CompiledCMap>(compiled);
}

// Every answer of the two CMaps for one code read as `length` bytes.
void ExpectSameAnswers(const CMap& read, const CMap& compiled, UInt32 code, Int32 length) {
  SCOPED_TRACE(testing::Message() << "code " << std::hex << code << " length " << length);
  EXPECT_EQ(read.MapToCID(code), compiled.MapToCID(code));
  for (Int32 capacity : {8, 1}) {
    Unicode a[8] = {}, b[8] = {};
    Int32 na = -1, nb = -1;
    EXPECT_EQ(read.MapToUnicode(code, a, capacity, na), compiled.MapToUnicode(code, b, capacity, nb));
    ASSERT_EQ(na, nb);
    for (Int32 i = 0; i < std::min(na, capacity); ++i) EXPECT_EQ(a[i], b[i]);
  }
  Byte bytes[4];
  for (Int32 i = 0; i < length; ++i) bytes[i] = static_cast<Byte>(code >> (8 * (length - 1 - i)));
  UInt32 ca = 1, cb = 2;
  Int32 ia = 3, ib = 4;
  EXPECT_EQ(read.ReadCharCode(bytes, length, ca, ia), compiled.ReadCharCode(bytes, length, cb, ib));
  EXPECT_EQ(ca, cb);
  EXPECT_EQ(ia, ib);
}

TEST(CompiledCMapTest, EveryPredefinedProgramReadsAsItsTable) {
  const std::vector<std::string> names = PredefinedNames();
  ASSERT_EQ(names.size(), 119u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::unique_ptr<CMapStm> read = LoadResourceCMap(name.c_str());
    std::unique_ptr<CompiledCMap> compiled = Compiled(name.c_str());
    ASSERT_TRUE(read);
    ASSERT_TRUE(compiled);
    EXPECT_STREQ(compiled->GetName(), name.c_str());
    EXPECT_EQ(compiled->GetStream(), nullptr);
    EXPECT_EQ(compiled->IsSingleByte(), read->IsSingleByte());
    EXPECT_EQ(compiled->IsHorizontal(), read->IsHorizontal());
    ASSERT_EQ(compiled->GetUsedCMap() != nullptr, read->GetUsedCMap() != nullptr);
    if (read->GetUsedCMap()) EXPECT_STREQ(compiled->GetUsedCMap()->GetName(), read->GetUsedCMap()->GetName());
    for (Int32 length = 1; length <= 4; ++length) {
      for (bool ranges : {false, true}) {
        const CMapStm::CodeMap& map = ranges ? read->RangeKeys(length) : read->SingleCodes(length);
        const auto keys = compiled->Keys(length, ranges);
        ASSERT_EQ(keys.size(), map.size()) << "length " << length << (ranges ? " ranges" : " singles");
        size_t i = 0;
        for (const auto& [code, values] : map) {
          const CompiledCMap::Entry& e = keys[i++];
          ASSERT_EQ(e.code, code);
          const auto stored = compiled->Values(e);
          ASSERT_EQ(std::vector<Int32>(stored.begin(), stored.end()), values) << "code " << code;
        }
        // The lookups around the keys: range ends and their neighbours
        // every time, a sample of the single codes.
        i = 0;
        for (const auto& [code, values] : map) {
          if (!ranges && i++ % 61 != 0) continue;
          for (Int64 probe : {Int64{code} - 1, Int64{code}, Int64{code} + 1})
            if (probe >= 0 && probe <= 0xFFFFFFFF) ExpectSameAnswers(*read, *compiled, static_cast<UInt32>(probe), length);
        }
      }
    }
    if (HasFailure()) return;
  }
}

TEST(CompiledCMapTest, NamedCMapsComeFromTheTable) {
  // Both writing modes of a name and the CMaps it uses come from the table,
  // not from reading the programs.
  for (const char* name : {"Adobe-Japan1-UCS2", "90ms-RKSJ-H", "90ms-RKSJ-V", "UniKS-UCS2-V"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<CMap> cmap = CMap::Create(name);
    ASSERT_TRUE(cmap);
    auto* compiled = dynamic_cast<CompiledCMap*>(cmap.get());
    ASSERT_NE(compiled, nullptr);
    const bool vertical = std::string(name).ends_with("-V");
    EXPECT_EQ(cmap->IsHorizontal(), !vertical);
    if (compiled->GetUsedCMap()) EXPECT_NE(dynamic_cast<const CompiledCMap*>(compiled->GetUsedCMap()), nullptr);
  }
  // A name the table lacks is not predefined either.
  EXPECT_EQ(CreateCompiledCMap("Adobe-Japan1-UCS3"), nullptr);
  EXPECT_THROW(CMap::Create("Adobe-Japan1-UCS3"), CMap::CMapNotFoundExc);
}

TEST(CompiledCMapTest, DamagedTablesGiveNoCMap) {
  const StringRef table = Common::BuiltinData::Find(StringRef(kBuiltinCompiledCMaps));
  ASSERT_GT(table.size(), 1024u);
  // Words kept aligned, as the table is in the program image.
  std::vector<UInt32> words(table.size() / 4);
  std::memcpy(words.data(), table.Data(), words.size() * 4);
  const auto view = [&](size_t n_words) {
    return StringRef::FromBytes(words.data(), static_cast<UInt32>(n_words * 4));
  };
  const char* last = "V";  // the last name in byte order, its record last
  ASSERT_NE(CreateCompiledCMap(view(words.size()), last), nullptr);
  // Cut anywhere: the CMap either comes whole or not at all.
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{100}, words.size() / 2, words.size() - 30,
                   words.size() - 1}) {
    SCOPED_TRACE(n);
    std::unique_ptr<CMap> cmap = CreateCompiledCMap(view(n), last);
    if (cmap) EXPECT_EQ(cmap->MapToCID(0x20), CreateCompiledCMap(view(words.size()), last)->MapToCID(0x20));
  }
  EXPECT_EQ(CreateCompiledCMap(view(words.size() - 1), last), nullptr);
  // A wrong mark, a count beyond the table, a record offset beyond it.
  std::vector<UInt32> saved = words;
  words[0] ^= 1;
  EXPECT_EQ(CreateCompiledCMap(view(words.size()), last), nullptr);
  words = saved;
  words[1] = 0x7FFFFFFF;
  EXPECT_EQ(CreateCompiledCMap(view(words.size()), last), nullptr);
  words = saved;
  for (size_t i = 2; i < 2 + 2 * saved[1]; i += 2) words[i + 1] = 0xFFFFFFF0u;
  EXPECT_EQ(CreateCompiledCMap(view(words.size()), last), nullptr);
  EXPECT_EQ(CreateCompiledCMap(view(words.size()), "H"), nullptr);
}

}  // namespace
}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
