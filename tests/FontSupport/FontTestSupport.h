// Font files for the font-support tests: the small fonts in tests/data/fonts
// and fonts of Debian packages.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Common/AlignedBuffer.h"
#include "support/TestData.h"

namespace zel::test {

// Without ZEL_TEST_DATA the path is relative, so the tests must then run from the directory that
// holds tests/data.
inline std::string TestFontPath(const char* name) {
  const char* root = std::getenv("ZEL_TEST_DATA");
  return std::string(root ? root : "tests/data") + "/fonts/" + name;
}

// These paths exist only where the packages are installed, so a test should check for the file
// before relying on it.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char* kLohitDevanagari = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";
constexpr const char* kMicroHeiCollection = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const char* kStandardSymbols = "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf";

using testing_support::ReadFile;

// An empty read returns a buffer that was never allocated, not a null pointer, so callers can pass
// the result on without a null check.
inline std::shared_ptr<AlignedBuffer> LoadBuffer(const std::string& path) {
  const std::string bytes = ReadFile(path);
  auto buffer = std::make_shared<AlignedBuffer>();
  if (!bytes.empty()) {
    buffer->Allocate(static_cast<UInt32>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer->Data());
  }
  return buffer;
}

// Wraps bytes built in memory. Unlike LoadBuffer it calls Allocate for an empty string too.
inline std::shared_ptr<AlignedBuffer> BufferOf(const std::string& bytes) {
  auto buffer = std::make_shared<AlignedBuffer>();
  buffer->Allocate(static_cast<UInt32>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), buffer->Data());
  return buffer;
}

}  // namespace zel::test
