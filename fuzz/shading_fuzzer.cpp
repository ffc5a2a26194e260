// Builds a document around a shading made from the input and asks it for
// everything it offers: colours, geometry and meshes. Input: segments
// separated by 0x01 bytes: the dictionary entries of object 10, its stream
// data (when the segment exists, object 10 is a stream), then whole bodies
// of objects 11, 12 and 13 for functions and colour spaces to refer to.
#include <cstdint>
#include <string>
#include <vector>

#include "../tests/support/PdfBuilder.h"
#include "Common/Exception.h"
#include "PDF/Shading.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x01 && parts.size() < 5)
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<char>(data[i]));
  }
  testing_support::PdfBuilder builder;
  builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  if (parts.size() > 1)
    builder.Stream(10, parts[0], parts[1]);
  else
    builder.Object(10, "<<" + parts[0] + ">>");
  for (size_t i = 2; i < parts.size(); ++i) builder.Object(static_cast<int>(9 + i), parts[i]);
  const std::string bytes = builder.FinishClassic("/Root 1 0 R");
  // Each probe runs on its own: one failing operation must not hide the rest.
  const auto probe = [](auto&& f) {
    try {
      f();
    } catch (const Common::Exception&) {
    }
  };
  try {
    SDF::SDFDoc doc(bytes.data(), bytes.size(), false);
    PDF::Shading sh(doc.GetObj(10));
    if (!sh.IsValid()) return 0;
    double a, b, c, d, e, f;
    probe([&] { sh.GetBackground(); });
    probe([&] { sh.GetBBox(); });
    probe([&] { sh.GetColor(0.5); });
    probe([&] { sh.GetColor(0.25, 0.75); });
    probe([&] { sh.GetCoords(a, b, c, d); });
    probe([&] { sh.GetCoords(a, b, c, d, e, f); });
    probe([&] { sh.GetDomain(a, b, c, d); });
    probe([&] { sh.GetGouraudMesh(); });
    probe([&] {
      std::vector<PDF::Shd::GouraudMesh> meshes;
      PDF::Shd::MeshClip clip;
      clip.m_rect = PDF::Rect(-1000, -1000, 1000, 1000);
      sh.GetGouraudMeshes(meshes, Common::Matrix2D(), clip, true, 1);
      sh.GetGouraudMeshes(meshes, Common::Matrix2D(1, 0, 0, 1, 5, 5), clip, true, 1);
    });
  } catch (const Common::Exception&) {
  }
  return 0;
}
