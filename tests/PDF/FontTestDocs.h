// Documents with font dictionaries for the font tests: object bodies and
// streams written into one classic PDF; system font files when installed.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Common/RefCountedObject.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace PDF {
namespace fonttest {

struct StreamBody {
  std::string dict;
  std::string data;
};

inline RefCountedPtr<SDF::SDFDoc> MakeFontDoc(const std::map<int, std::string>& objects,
                                              const std::map<int, StreamBody>& streams = {}) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (const auto& [num, body] : objects) b.Object(num, body);
  for (const auto& [num, s] : streams) b.Stream(num, s.dict, s.data);
  const std::string bytes = b.FinishClassic("/Root 1 0 R ");
  return RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), false));
}

// The bytes of a file, empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNimbusSansType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
constexpr const char* kNimbusSansOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

}  // namespace fonttest
}  // namespace PDF
}  // namespace zel
