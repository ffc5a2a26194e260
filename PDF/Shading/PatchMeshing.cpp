// The parameter grid of a patch, its colour refinement and its triangulation.
#include <cmath>
#include <deque>

#include "PDF/Shading/PatchMeshing.h"

namespace zel {
namespace PDF {
namespace Shd {

namespace {

// Twice the signed area of triangle a, b, p: positive for p on the left of a to b when y points
// up. For (0,0), (1,0), (0,1) it is 1.
double Cross(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// The parameters are stored with the vertex because ColorFlat, SplitQuad and the overlap test take
// them from there.
MeshVertex GridVertex(const ShadingPatch& patch, Int32 num_comps, double u, double v) {
  MeshVertex vtx;
  patch.Evaluate(vtx, num_comps, true, true, u, v);
  vtx.m_u = u;
  vtx.m_v = v;
  return vtx;
}

// Whether the colour at the quad's centre is the mean of the colours at the
// ends of its diagonal, within the patch's tolerance.
bool ColorFlat(ShadingPatch& patch, Int32 num_comps, MeshQuad& quad) {
  const double tol = patch.m_color_tolerance;
  // A negative tolerance turns colour refinement off.
  if (tol < 0) return true;
  const std::vector<MeshVertex>& vs = patch.Mesh().m_vertices;
  double u = 0, v = 0;
  for (Int32 k = 0; k < 4; ++k) {
    u += vs[static_cast<std::size_t>(quad.m_q[k])].m_u;
    v += vs[static_cast<std::size_t>(quad.m_q[k])].m_v;
  }
  ColorPt centre;
  patch.EvalColor(centre, num_comps, u / 4, v / 4);
  // The mean must be taken along the diagonal the triangles will use; ChooseDiagonal stores its
  // choice in the quad, so TriangulatePatch cuts along the same one.
  const Int32 d = ChooseDiagonal(patch, quad);
  const MeshVertex& e0 = vs[static_cast<std::size_t>(quad.m_q[d == 1 ? 0 : 1])];
  const MeshVertex& e1 = vs[static_cast<std::size_t>(quad.m_q[d == 1 ? 2 : 3])];
  // One component out of tolerance is enough. Ends of 0.2 and 0.6 have the mean 0.4, so a centre
  // of 0.43 fails a tolerance of 0.01. A NaN also counts as not flat.
  for (Int32 k = 0; k < num_comps; ++k)
    if (!(std::fabs(centre[k] - (e0.m_color[k] + e1.m_color[k]) / 2) <= tol)) return false;
  return true;
}

}  // namespace

Int32 ChooseDiagonal(ShadingPatch& patch, MeshQuad& quad) {
  if (quad.m_diagonal >= 0) return quad.m_diagonal;
  const std::vector<MeshVertex>& vs = patch.Mesh().m_vertices;
  const MeshVertex& q0 = vs[static_cast<std::size_t>(quad.m_q[0])];
  const MeshVertex& q1 = vs[static_cast<std::size_t>(quad.m_q[1])];
  const MeshVertex& q2 = vs[static_cast<std::size_t>(quad.m_q[2])];
  const MeshVertex& q3 = vs[static_cast<std::size_t>(quad.m_q[3])];
  // Three equal, nonzero signs put q3 inside the triangle, where a cut from q0 to q2 would leave
  // the quad. For q0 (0,0), q1 (4,0), q2 (0,4), q3 (1,1) the products are 4, 4 and 8, so the
  // diagonal is q1-q3.
  const int s0 = Sign(Cross(q2.m_x, q2.m_y, q0.m_x, q0.m_y, q3.m_x, q3.m_y));
  const int s1 = Sign(Cross(q0.m_x, q0.m_y, q1.m_x, q1.m_y, q3.m_x, q3.m_y));
  const int s2 = Sign(Cross(q1.m_x, q1.m_y, q2.m_x, q2.m_y, q3.m_x, q3.m_y));
  // Along q1-q3 only when q3 lies strictly inside triangle q0 q1 q2.
  quad.m_diagonal = (s0 != 0 && s0 == s1 && s1 == s2) ? 0 : 1;
  return quad.m_diagonal;
}

void SplitQuad(ShadingPatch& patch, Int32 num_comps, Int32 q, Int32 children[4]) {
  std::vector<MeshVertex>& vs = patch.EditMesh().m_vertices;
  // A copy, because the push_back calls below can move the quads.
  const MeshQuad parent = patch.m_quads[static_cast<std::size_t>(q)];
  Int32 mid[4];
  for (Int32 s = 0; s < 4; ++s) {
    const MeshVertex a = vs[static_cast<std::size_t>(parent.m_q[s])];
    const MeshVertex b = vs[static_cast<std::size_t>(parent.m_q[(s + 1) % 4])];
    MeshVertex m;
    m.m_u = (a.m_u + b.m_u) / 2;
    m.m_v = (a.m_v + b.m_v) / 2;
    patch.Evaluate(m, num_comps, true, false, m.m_u, m.m_v);
    // On the straight side, so neighbouring pieces keep meeting there.
    m.m_x = (a.m_x + b.m_x) / 2;
    m.m_y = (a.m_y + b.m_y) / 2;
    mid[s] = static_cast<Int32>(vs.size());
    vs.push_back(std::move(m));
  }
  double cu = 0, cv = 0;
  for (Int32 s = 0; s < 4; ++s) {
    cu += vs[static_cast<std::size_t>(mid[s])].m_u;
    cv += vs[static_cast<std::size_t>(mid[s])].m_v;
  }
  cu /= 4;
  cv /= 4;
  const Int32 c = static_cast<Int32>(vs.size());
  // Unlike the side midpoints, the centre gets its position from the patch itself, so the pieces
  // follow its curve.
  vs.push_back(GridVertex(patch, num_comps, cu, cv));

  // Child k has the parent's corner k at the same index, so an outer side has the same number in
  // child and parent. The marking of boundary sides below relies on this.
  const Int32 corners[4][4] = {{parent.m_q[0], mid[0], c, mid[3]},
                               {mid[0], parent.m_q[1], mid[1], c},
                               {c, mid[1], parent.m_q[2], mid[2]},
                               {mid[3], c, mid[2], parent.m_q[3]}};
  for (Int32 k = 0; k < 4; ++k) {
    MeshQuad child;
    for (Int32 j = 0; j < 4; ++j) child.m_q[j] = corners[k][j];
    // Corner 0 has the smallest u and v of the child and is its key in painting order.
    child.m_u = vs[static_cast<std::size_t>(child.m_q[0])].m_u;
    child.m_v = vs[static_cast<std::size_t>(child.m_q[0])].m_v;
    children[k] = static_cast<Int32>(patch.m_quads.size());
    patch.m_quads.push_back(child);
  }
  // A boundary side of the parent stays boundary on the two children along it.
  static const Int32 kSideChildren[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
  for (Int32 s = 0; s < 4; ++s)
    if (parent.m_side[s])
      for (Int32 k : kSideChildren[s]) patch.m_quads[static_cast<std::size_t>(children[k])].m_side[s] = true;
  // The parent is only marked, not erased, so the indices of the other quads stay valid.
  patch.m_quads[static_cast<std::size_t>(q)].m_deleted = true;
}

void BuildPatchGrid(ShadingPatch& patch, Int32 num_comps, bool refine) {
  const std::vector<double> us(patch.m_u_set.begin(), patch.m_u_set.end());
  const std::vector<double> vs(patch.m_v_set.begin(), patch.m_v_set.end());
  const Int32 nu = static_cast<Int32>(us.size()), nv = static_cast<Int32>(vs.size());
  std::vector<MeshVertex>& verts = patch.EditMesh().m_vertices;
  verts.clear();
  verts.reserve(static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv));
  patch.m_quads.clear();
  patch.m_quads.reserve(static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv));
  // Row by row in v, so the vertex of row r and column i has index r * nu + i; the quads count on
  // this.
  for (Int32 r = 0; r < nv; ++r)
    for (Int32 i = 0; i < nu; ++i)
      verts.push_back(GridVertex(patch, num_comps, us[static_cast<std::size_t>(i)], vs[static_cast<std::size_t>(r)]));
  std::deque<Int32> queue;
  for (Int32 r = 0; r + 1 < nv; ++r)
    for (Int32 i = 1; i < nu; ++i) {
      MeshQuad q;
      // With nu = 4, r = 1 and i = 2 the corners are 5, 6, 10 and 9, going once round the quad.
      q.m_q[0] = r * nu + i - 1;
      q.m_q[1] = r * nu + i;
      q.m_q[2] = (r + 1) * nu + i;
      q.m_q[3] = (r + 1) * nu + i - 1;
      q.m_side[0] = r == 0;
      q.m_side[1] = i == nu - 1;
      q.m_side[2] = r == nv - 2;
      q.m_side[3] = i == 1;
      q.m_u = us[static_cast<std::size_t>(i - 1)];
      q.m_v = vs[static_cast<std::size_t>(r)];
      queue.push_back(static_cast<Int32>(patch.m_quads.size()));
      patch.m_quads.push_back(q);
    }
  if (!refine) return;
  patch.m_spare_quads.clear();
  patch.m_spare_quads.reserve(patch.m_quads.size() * 2);
  while (!queue.empty()) {
    // Taken from the front while children go to the back, so each level is finished before the
    // next and the budget is spread over the patch.
    const Int32 q = queue.front();
    queue.pop_front();
    // Past the quad budget the remaining quads are kept as they are.
    if (patch.m_quads.size() + 4 > kMaxPatchQuads ||
        ColorFlat(patch, num_comps, patch.m_quads[static_cast<std::size_t>(q)])) {
      patch.m_spare_quads.push_back(patch.m_quads[static_cast<std::size_t>(q)]);
      continue;
    }
    Int32 children[4];
    SplitQuad(patch, num_comps, q, children);
    for (Int32 k : children) queue.push_back(k);
  }
  // A split adds four quads to m_quads but only three to the finished list, as the parent isn't in
  // it. Equal sizes therefore mean that nothing was split; otherwise the swap drops the split
  // parents.
  if (patch.m_spare_quads.size() != patch.m_quads.size()) patch.m_quads.swap(patch.m_spare_quads);
}

void TriangulatePatch(ShadingPatch& patch) {
  PatchMesh& mesh = patch.EditMesh();
  mesh.m_triangles.clear();
  mesh.m_edges.clear();
  mesh.m_boundary_edges.clear();
  mesh.m_triangles.reserve(patch.m_quads.size() * 2);
  mesh.m_edges.reserve(patch.m_quads.size() * 6);
  mesh.m_boundary_edges.reserve(static_cast<std::size_t>(std::sqrt(static_cast<double>(patch.m_quads.size()))));
  // Marks of an earlier triangulation are cleared, since they refer to edges that no longer exist.
  for (MeshVertex& v : mesh.m_vertices) {
    v.m_used = false;
    v.m_out_edge = -1;
    v.m_in_edge = -1;
  }
  for (MeshQuad& quad : patch.m_quads) {
    if (quad.m_deleted) continue;
    Rect box;
    for (Int32 k = 0; k < 4; ++k) {
      const MeshVertex& v = mesh.m_vertices[static_cast<std::size_t>(quad.m_q[k])];
      double x = v.m_x, y = v.m_y;
      patch.m_device_mtx.Mult(x, y);
      if (k == 0)
        box.Set(x, y, x, y);
      else
        box.IncludePoint(x, y);
    }
    Rect meet;
    const bool visible = meet.Intersect(box, patch.m_clip);
    // Falls to false at the first quad left out by the clip and isn't raised again here.
    patch.m_complete = patch.m_complete && visible;
    for (Int32 k = 0; k < 4; ++k)
      if (visible) mesh.m_vertices[static_cast<std::size_t>(quad.m_q[k])].m_used = true;
    if (!visible) continue;

    const Int32* q = quad.m_q;
    struct Side {
      Int32 from, to, side;  // side -1: the diagonal
    };
    Side tris[2][3];
    Int32 corners[2][3];
    // Both ways list the edges in the direction of the quad's outline, so the two triangles run
    // along the diagonal in opposite directions.
    if (ChooseDiagonal(patch, quad) == 1) {
      tris[0][0] = {q[0], q[1], 0}, tris[0][1] = {q[1], q[2], 1}, tris[0][2] = {q[2], q[0], -1};
      tris[1][0] = {q[0], q[2], -1}, tris[1][1] = {q[2], q[3], 2}, tris[1][2] = {q[3], q[0], 3};
      corners[0][0] = q[0], corners[0][1] = q[1], corners[0][2] = q[2];
      corners[1][0] = q[0], corners[1][1] = q[2], corners[1][2] = q[3];
    } else {
      tris[0][0] = {q[0], q[1], 0}, tris[0][1] = {q[3], q[0], 3}, tris[0][2] = {q[1], q[3], -1};
      tris[1][0] = {q[3], q[1], -1}, tris[1][1] = {q[1], q[2], 1}, tris[1][2] = {q[2], q[3], 2};
      corners[0][0] = q[1], corners[0][1] = q[3], corners[0][2] = q[0];
      corners[1][0] = q[1], corners[1][1] = q[2], corners[1][2] = q[3];
    }
    for (Int32 t = 0; t < 2; ++t) {
      const Int32 tri_index = static_cast<Int32>(mesh.m_triangles.size());
      for (const Side& s : tris[t]) {
        // Each triangle gets edges of its own: the diagonal is stored twice, and m_tri2 is -1 for
        // no second triangle.
        MeshEdge e;
        e.m_from = s.from;
        e.m_to = s.to;
        e.m_tri1 = tri_index;
        e.m_tri2 = -1;
        for (Int32 c : corners[t])
          if (c != s.from && c != s.to) e.m_opposite = c;
        const Int32 edge_index = static_cast<Int32>(mesh.m_edges.size());
        mesh.m_edges.push_back(e);
        // The diagonal's -1 is no index into m_side, so it is tested first. Only outer sides link
        // their vertices, as outgoing edge of one and incoming edge of the other, which lets the
        // outline be followed from edge to edge.
        if (s.side >= 0 && quad.m_side[s.side]) {
          mesh.m_boundary_edges.push_back(edge_index);
          mesh.m_vertices[static_cast<std::size_t>(s.from)].m_out_edge = edge_index;
          mesh.m_vertices[static_cast<std::size_t>(s.to)].m_in_edge = edge_index;
        }
      }
      MeshTriangle tri;
      tri.m_a = corners[t][0];
      tri.m_b = corners[t][1];
      tri.m_c = corners[t][2];
      tri.m_flag = true;
      mesh.m_triangles.push_back(tri);
    }
  }
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
