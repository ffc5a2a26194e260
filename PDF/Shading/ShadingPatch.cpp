/*
 * Evaluates Coons and tensor-product patches at parameters (u, v) and manages the mesh arrays a
 * patch shares with its records. Both Evaluate overrides take the colour from the common bilinear
 * EvalColor and the position from their own EvalPoint, which stays in the space of the control
 * points; ComputeBBox alone applies the device matrix. Changes to the mesh go through EditMesh, so
 * a record's arrays are detached before they are written.
 */
#include "PDF/Shading/ShadingPatch.h"

namespace zel {
namespace PDF {
namespace Shd {

namespace {

double Bezier(double t, double p0, double p1, double p2, double p3) {
  const double s = 1 - t;
  return s * s * s * p0 + 3 * t * s * s * p1 + 3 * t * t * s * p2 + t * t * t * p3;
}

// The four weights sum to 1: t = 0.5 gives 0.125, 0.375, 0.375, 0.125.
void Bernstein(double t, double b[4]) {
  const double s = 1 - t;
  b[0] = s * s * s;
  b[1] = 3 * t * s * s;
  b[2] = 3 * t * t * s;
  b[3] = t * t * t;
}

// The first point seeds the box, so n = 0 leaves `box` as it was.
void BBoxOf(const double* xs, const double* ys, int n, const Common::Matrix2D& m, Rect& box) {
  for (int i = 0; i < n; ++i) {
    double x = xs[i], y = ys[i];
    m.Mult(x, y);
    if (i == 0) {
      box.Set(x, y, x, y);
      continue;
    }
    if (x < box.x1) box.x1 = x;
    if (x > box.x2) box.x2 = x;
    if (y < box.y1) box.y1 = y;
    if (y > box.y2) box.y2 = y;
  }
}

}  // namespace

ShadingPatch::ShadingPatch() : m_mesh(std::make_shared<PatchMesh>()) {}

ShadingPatch::~ShadingPatch() = default;

void ShadingPatch::EvalColor(ColorPt& color, Int32 num_comps, double u, double v) const {
  color.SetColorantNum(num_comps);
  const ColorPt& c00 = Corner(0);
  const ColorPt& c01 = Corner(1);
  const ColorPt& c11 = Corner(2);
  const ColorPt& c10 = Corner(3);
  // u = 0.25, v = 0.5 gives w00 = 0.375, w10 = 0.125, w01 = 0.375, w11 = 0.125, which sum to 1.
  const double w00 = (1 - u) * (1 - v), w10 = u * (1 - v), w01 = (1 - u) * v, w11 = u * v;
  for (Int32 k = 0; k < num_comps; ++k)
    color.Set(k, w00 * c00[k] + w10 * c10[k] + w01 * c01[k] + w11 * c11[k]);
}

void ShadingPatch::ResetMesh() {
  m_u_set.clear();
  m_v_set.clear();
  m_quads.clear();
  m_spare_quads.clear();
  PatchMesh& mesh = EditMesh();
  mesh.m_vertices.clear();
  mesh.m_edges.clear();
  mesh.m_triangles.clear();
  mesh.m_boundary_edges.clear();
}

// Call it again after each ShareMesh: a reference kept from before would write into the arrays the
// new record holds.
PatchMesh& ShadingPatch::EditMesh() {
  // Records handed out hold their own reference; they keep the old arrays.
  if (m_mesh.use_count() > 1) m_mesh = std::make_shared<PatchMesh>(*m_mesh);
  return *m_mesh;
}

// Control points are numbered 1 to 12; starting at entry 0 would pull that unused entry into the
// box.
void CoonsPatch::ComputeBBox(Rect& box) const { BBoxOf(m_cx + 1, m_cy + 1, 12, m_device_mtx, box); }

void CoonsPatch::EvalPoint(double u, double v, double& x, double& y) const {
  if ((u == 0 || u == 1) && (v == 0 || v == 1)) {
    const int k = u == 0 ? (v == 0 ? 1 : 4) : (v == 0 ? 10 : 7);
    x = m_cx[k];
    y = m_cy[k];
    return;
  }
  const double* p[2] = {m_cx, m_cy};
  double out[2];
  for (int a = 0; a < 2; ++a) {
    const double* P = p[a];
    const double c1 = Bezier(u, P[1], P[12], P[11], P[10]);
    const double c2 = Bezier(u, P[4], P[5], P[6], P[7]);
    const double d1 = Bezier(v, P[1], P[2], P[3], P[4]);
    const double d2 = Bezier(v, P[10], P[9], P[8], P[7]);
    // Adds the two ruled surfaces and subtracts the bilinear corner surface, which they count
    // twice. At v = 0 the d terms cancel against it and the result is c1, the boundary curve
    // itself.
    out[a] = (1 - v) * c1 + v * c2 + (1 - u) * d1 + u * d2 -
             ((1 - v) * ((1 - u) * P[1] + u * P[10]) + v * ((1 - u) * P[4] + u * P[7]));
  }
  x = out[0];
  y = out[1];
}

void CoonsPatch::Evaluate(MeshVertex& vertex, Int32 num_comps, bool color, bool point, double u, double v) const {
  if (color)
    EvalColor(vertex.m_color, num_comps, u, v);
  else
    vertex.m_color.SetColorantNum(num_comps);
  if (point) EvalPoint(u, v, vertex.m_x, vertex.m_y);
}

void TensorPatch::ComputeBBox(Rect& box) const { BBoxOf(m_px, m_py, 16, m_device_mtx, box); }

void TensorPatch::EvalPoint(double u, double v, double& x, double& y) const {
  if ((u == 0 || u == 1) && (v == 0 || v == 1)) {
    // (u, v) = (1, 0) gives 4 * 3 + 0 = 12.
    const int k = 4 * (u == 0 ? 0 : 3) + (v == 0 ? 0 : 3);
    x = m_px[k];
    y = m_py[k];
    return;
  }
  double bu[4], bv[4];
  Bernstein(u, bu);
  Bernstein(v, bv);
  double sx = 0, sy = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double w = bu[i] * bv[j];
      sx += m_px[4 * i + j] * w;
      sy += m_py[4 * i + j] * w;
    }
  x = sx;
  y = sy;
}

void TensorPatch::Evaluate(MeshVertex& vertex, Int32 num_comps, bool color, bool point, double u, double v) const {
  if (color)
    EvalColor(vertex.m_color, num_comps, u, v);
  else
    vertex.m_color.SetColorantNum(num_comps);
  if (point) EvalPoint(u, v, vertex.m_x, vertex.m_y);
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
