/*
 * Decodes a free-form or lattice triangle mesh from its stream into vertices, triangles and edges
 * with their neighbours. GetGouraudMesh parses on the first call, under a mutex, and hands out
 * views of the shared arrays. Parse links free-form triangles as the vertices arrive, whereas a
 * lattice is first read whole and then joined by AssembleLattice.
 */
#include "PDF/Shading/GouraudShading.h"

#include "PDF/Shading/MeshDecoder.h"
#include "PDF/Shading/ShadingErrors.h"
#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Shd {

namespace {

MeshEdge Edge(Int32 from, Int32 to, Int32 t1, Int32 t2) {
  MeshEdge e;
  e.m_from = from;
  e.m_to = to;
  e.m_tri1 = t1;
  e.m_tri2 = t2;
  return e;
}

MeshTriangle Triangle(Int32 a, Int32 b, Int32 c) {
  MeshTriangle t;
  t.m_a = a;
  t.m_b = b;
  t.m_c = c;
  return t;
}

}  // namespace

GouraudShading::GouraudShading(SDF::Obj* obj, bool lattice) : ShadingImpl(obj), m_lattice(lattice) {}

GouraudMesh GouraudShading::GetGouraudMesh() {
  std::lock_guard<std::mutex> lock(m_parse_mutex);
  if (!m_parsed) {
    // Every attempt starts from empty arrays, so a failed one leaves nothing.
    auto arrays = std::make_shared<Arrays>();
    Parse(*arrays);
    // Reached only when Parse did not throw; after a failure m_parsed stays false and the next
    // call tries again.
    m_arrays = std::move(arrays);
    m_parsed = true;
  }
  GouraudMesh mesh;
  mesh.m_vertex_count = static_cast<Int32>(m_arrays->m_vertices.size());
  mesh.m_triangle_count = static_cast<Int32>(m_arrays->m_triangles.size());
  mesh.m_edge_count = static_cast<Int32>(m_arrays->m_edges.size());
  mesh.mp_vertices = mesh.m_vertex_count ? m_arrays->m_vertices.data() : nullptr;
  mesh.mp_triangles = mesh.m_triangle_count ? m_arrays->m_triangles.data() : nullptr;
  mesh.mp_edges = mesh.m_edge_count ? m_arrays->m_edges.data() : nullptr;
  // Shared ownership keeps the pointers above valid even after the shading is gone.
  mesh.m_hold = m_arrays;
  return mesh;
}

void GouraudShading::Parse(Arrays& a) {
  const Int32 type = m_lattice ? 5 : 4;
  Int32 vertices_per_row = 0;
  if (m_lattice) {
    const double w = m_obj->Get("VerticesPerRow")->second->GetNumber();
    ZEL_SHD_CHECK(w >= 2, "vertices_per_row>=2", "VerticesPerRow must be greater than 2");
    // Clamped before the cast to keep it in range. A row this long can never give two rows, so no
    // triangles result.
    vertices_per_row = w > kMaxVertices ? kMaxVertices : static_cast<Int32>(w);
  }
  MeshDecoder dec(m_obj, GetBaseColorSpace(), type, "Bad Decode array", !m_lattice);
  Filters::Filter::Ptr data = m_obj->GetDecodedStream();
  Filters::BitStreamReader reader(data.get());
  UInt32 raw[MeshDecoder::kMaxColorValues] = {};
  Int32 state = 0;
  while (reader.Peek() >= 0) {
    ZEL_VERIFY(static_cast<Int32>(a.m_vertices.size()) < kMaxVertices,
               "Mesh shading holds more than %d vertices", kMaxVertices);
    const UInt32 flag = m_lattice ? 0 : dec.ReadFlag(reader);
    MeshVertex v;
    v.m_x = dec.DecodeX(dec.ReadCoord(reader));
    v.m_y = dec.DecodeY(dec.ReadCoord(reader));
    dec.ReadColor(reader, raw);
    dec.DecodeColor(raw, v.m_color);
    a.m_vertices.push_back(std::move(v));
    // Each vertex record starts on a byte boundary.
    reader.SkipToByteBoundary();
    if (m_lattice) continue;

    const Int32 V = static_cast<Int32>(a.m_vertices.size()) - 1;
    const Int32 T = static_cast<Int32>(a.m_triangles.size());
    const Int32 E = static_cast<Int32>(a.m_edges.size());
    // States 0 to 2 collect the three vertices of a fresh triangle, whose second and third flags
    // are read but not used. State 3 means a triangle exists that the next vertex may extend.
    if (state < 2) {
      ++state;
    } else if (state == 2) {
      a.m_triangles.push_back(Triangle(V - 2, V - 1, V));
      // The order of edges is an invariant: the last two are always b-c and then c-a of the latest
      // triangle, which is how the flags find them at E - 2 and E - 1.
      a.m_edges.push_back(Edge(V - 2, V - 1, T, -1));
      a.m_edges.push_back(Edge(V - 1, V, T, -1));
      a.m_edges.push_back(Edge(V, V - 2, T, -1));
      state = 3;
    } else if (flag == 1 || flag == 2) {
      const MeshTriangle prev = a.m_triangles.back();
      if (flag == 1) {
        // Flag 1 shares side b-c. After triangle (0, 1, 2), vertex 3 gives (1, 2, 3) and adds the
        // edges 3-2 and 1-3.
        a.m_edges[static_cast<std::size_t>(E - 2)].m_tri2 = T;
        a.m_edges.push_back(Edge(V, prev.m_c, T, -1));
        a.m_edges.push_back(Edge(prev.m_b, V, T, -1));
        a.m_triangles.push_back(Triangle(prev.m_b, prev.m_c, V));
      } else {
        // Flag 2 shares side c-a, so the same vertex would give (0, 2, 3) with the edges 2-3 and
        // 3-0.
        a.m_edges[static_cast<std::size_t>(E - 1)].m_tri2 = T;
        a.m_edges.push_back(Edge(prev.m_c, V, T, -1));
        a.m_edges.push_back(Edge(V, prev.m_a, T, -1));
        a.m_triangles.push_back(Triangle(prev.m_a, prev.m_c, V));
      }
    } else {
      state = 1;  // this vertex starts a new triangle
    }
  }
  if (m_lattice) AssembleLattice(a, vertices_per_row);
}

void GouraudShading::AssembleLattice(Arrays& a, Int32 w) {
  const Int32 n = static_cast<Int32>(a.m_vertices.size());
  const Int32 rows = n / w;  // an incomplete last row is ignored
  if (rows < 2) return;
  a.m_triangles.reserve(static_cast<std::size_t>(rows - 1) * static_cast<std::size_t>(w - 1) * 2);
  for (Int32 r = 0; r + 1 < rows; ++r) {
    for (Int32 j = 0; j + 1 < w; ++j) {
      // M and N are the cell's corners in this row, O and P those below them in the next.
      const Int32 M = r * w + j, N = M + 1, O = M + w, P = N + w;
      const Int32 T = static_cast<Int32>(a.m_triangles.size());
      a.m_triangles.push_back(Triangle(M, N, O));
      a.m_triangles.push_back(Triangle(N, O, P));
      // The neighbour above is the second triangle of the cell one row up, 2 * (w - 1) - 1 places
      // back. With w = 3, the first cell of row 1 has T = 4 and finds triangle 1.
      a.m_edges.push_back(Edge(M, N, r > 0 ? T - 2 * w + 3 : -1, T));
      a.m_edges.push_back(Edge(N, O, T + 1, T));
      a.m_edges.push_back(Edge(N, P, j + 2 < w ? T + 2 : -1, T + 1));
      // The left and bottom sides are added only at the mesh border; elsewhere the next cell adds
      // them as its own, so no edge appears twice.
      if (j == 0) a.m_edges.push_back(Edge(M, O, T, -1));
      if (r + 2 == rows) a.m_edges.push_back(Edge(O, P, T + 1, -1));
    }
  }
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
