// The triangle-mesh record that every mesh shading (free-form, lattice and
// patch meshes) hands to renderers: vertices with colours, triangles, edges
// with their adjacent triangles and, for patch meshes, the boundary edges.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"

namespace zel {
namespace PDF {
namespace Shd {

struct MeshVertex {
  double m_x = 0;
  double m_y = 0;
  ColorPt m_color;
  Int32 m_out_edge = -1;  // outgoing boundary edge, patch meshes only
  Int32 m_in_edge = -1;   // incoming boundary edge, patch meshes only
  double m_u = -1.0;      // patch parameters, patch meshes only
  double m_v = -1.0;
  bool m_used = false;    // belongs to a visible quad, patch meshes only
};

struct MeshTriangle {
  Int32 m_a = 0;
  Int32 m_b = 0;
  Int32 m_c = 0;
  bool m_flag = false;  // set by patch meshes
};

struct MeshEdge {
  Int32 m_from = 0;
  Int32 m_to = 0;
  Int32 m_tri1 = -1;  // triangles on either side, -1 where there is none
  Int32 m_tri2 = -1;
  Int32 m_opposite = -1;  // vertex opposite the edge, patch meshes only
};

// A view of one mesh. The pointers are null when their count is 0. `m_hold`
// keeps the storage alive while the record exists, so a record stays valid
// even when the shading rebuilds its meshes for another request meanwhile.
struct GouraudMesh {
  Int32 m_vertex_count = 0;
  Int32 m_triangle_count = 0;
  Int32 m_edge_count = 0;
  const MeshVertex* mp_vertices = nullptr;
  const MeshTriangle* mp_triangles = nullptr;
  const MeshEdge* mp_edges = nullptr;
  Int32 m_boundary_edge_count = 0;
  const Int32* mp_boundary_edges = nullptr;
  std::shared_ptr<const void> m_hold;
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
