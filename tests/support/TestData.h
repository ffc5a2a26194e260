// Access to the fixture files under tests/data (the test runner sets
// ZEL_TEST_DATA to that folder) and to other files, and a bit-string packer for hand-made
// codec input.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zel {
namespace testing_support {

inline std::string TestDataPath(const std::string& name) {
  const char* dir = std::getenv("ZEL_TEST_DATA");
  return std::string(dir ? dir : "tests/data") + "/" + name;
}

// The bytes of a file, or an empty string when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shared corpus: ZEL_CORPUS_DIR, else the folder beside the repository
// (found from the test data folder); empty when neither is set.
inline std::string CorpusDir() {
  if (const char* d = std::getenv("ZEL_CORPUS_DIR")) return d;
  if (const char* t = std::getenv("ZEL_TEST_DATA")) return std::string(t) + "/../../../shared/corpus";
  return "";
}

// The whole fixture file, or an empty string when it cannot be read.
inline std::string ReadTestData(const std::string& name) { return ReadFile(TestDataPath(name)); }

// Packs a text of '0' and '1' (other characters ignored) into bytes, first
// bit in the most significant bit, the last byte padded with zeros.
inline std::string PackBits(const std::string& bits) {
  std::string out;
  int n = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back('\0');
    if (c == '1') out.back() = char(out.back() | (0x80 >> (n % 8)));
    ++n;
  }
  return out;
}

// Splits data into windows of `chunk` bytes for a ChunkSource.
inline std::vector<std::string> SplitInto(const std::string& data, size_t chunk) {
  std::vector<std::string> out;
  for (size_t i = 0; i < data.size(); i += chunk) out.push_back(data.substr(i, chunk));
  return out;
}

}  // namespace testing_support
}  // namespace zel
