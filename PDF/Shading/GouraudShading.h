// ShadingType 4 (free-form) and 5 (lattice-form) triangle meshes. The
// stream is read on the first mesh request and the mesh is kept.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "PDF/Shading/ShadingImpl.h"

namespace zel {
namespace PDF {
namespace Shd {

class GouraudShading : public ShadingImpl {
 public:
  // Vertices a mesh may hold; larger streams are rejected.
  static constexpr Int32 kMaxVertices = 1 << 21;

  GouraudShading(SDF::Obj* obj, bool lattice);
  Type GetType() const override { return m_lattice ? e_lattice_gouraud_shading : e_free_gouraud_shading; }
  // Builds the mesh once; the record keeps the mesh storage alive.
  GouraudMesh GetGouraudMesh() override;

 private:
  struct Arrays {
    std::vector<MeshVertex> m_vertices;
    std::vector<MeshTriangle> m_triangles;
    std::vector<MeshEdge> m_edges;
  };
  void Parse(Arrays& a);
  static void AssembleLattice(Arrays& a, Int32 vertices_per_row);

  bool m_lattice;
  bool m_parsed = false;
  std::shared_ptr<Arrays> m_arrays;
  std::mutex m_parse_mutex;
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
