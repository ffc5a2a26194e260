// Documents with font dictionaries for the font tests: object bodies and
// streams written into one classic PDF, or a one-page document built in
// memory; system font files when installed; the output of a tool; the
// message a call throws.
#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "Common/Exception.h"
#include "Common/RefCountedObject.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"
#include "support/TestData.h"
#include "support/Thrown.h"

namespace zel {
namespace PDF {
namespace fonttest {

using testing_support::kNoException;
using testing_support::ThrownMessage;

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

using testing_support::ReadFile;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNimbusSansType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
constexpr const char* kNimbusSansOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Gives `doc` a catalog with one letter-size page showing `content` over
// the resources `res`.
inline void AddPage(SDF::SDFDoc& doc, SDF::Obj* res, const std::string& content) {
  SDF::Obj* root = doc.CreateIndirectDict();
  doc.GetTrailer()->Resolve()->Put("Root", root);
  root->Resolve()->PutNew<SDF::Name>("Type", "Catalog");
  SDF::Obj* pages = doc.CreateIndirectDict();
  root->Resolve()->Put("Pages", pages);
  SDF::Obj* page = doc.CreateIndirectDict();
  auto* kids = new SDF::Array();
  kids->PushBack(page);
  pages->Resolve()->PutNew<SDF::Name>("Type", "Pages");
  pages->Resolve()->Put("Kids", kids);
  pages->Resolve()->PutNew<SDF::Number>("Count", 1);
  SDF::Obj* p = page->Resolve();
  p->PutNew<SDF::Name>("Type", "Page");
  p->Put("Parent", pages);
  auto* box = new SDF::Array();
  for (double v : {0.0, 0.0, 612.0, 792.0}) box->PushBackNew<SDF::Number>(v);
  p->Put("MediaBox", box);
  p->Put("Resources", res);
  p->Put("Contents", doc.CreateIndirectStream(reinterpret_cast<const Byte*>(content.data()), content.size()));
}

// The standard output of a shell command (empty when it cannot run).
inline std::string RunTool(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

}  // namespace fonttest
}  // namespace PDF
}  // namespace zel
