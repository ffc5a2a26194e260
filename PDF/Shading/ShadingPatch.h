// One patch of a Coons (type 6) or tensor-product (type 7) patch mesh: its
// control points and corner colours as read from the stream, and the mesh
// that the patch meshing builds for it.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "PDF/Rect.h"
#include "PDF/Shading/GouraudMesh.h"

namespace zel {
namespace PDF {
namespace Shd {

// A cell of the patch grid, corners counter-clockwise in parameter space
// (q0 at the smallest u and v).
struct MeshQuad {
  Int32 m_q[4] = {0, 0, 0, 0};
  bool m_side[4] = {false, false, false, false};  // q0-q1, q1-q2, q2-q3, q3-q0 on the boundary
  double m_u = 0;  // parameters of q0: the painting-order key
  double m_v = 0;
  bool m_deleted = false;
  Int32 m_diagonal = -1;  // -1 unknown, 1 along q0-q2, 0 along q1-q3
};

// The arrays handed out in mesh records. They are shared with the records,
// so the meshing copies them before changing them while a record holds them.
struct PatchMesh {
  std::vector<MeshVertex> m_vertices;
  std::vector<MeshEdge> m_edges;
  std::vector<MeshTriangle> m_triangles;
  std::vector<Int32> m_boundary_edges;
};

class ShadingPatch {
 public:
  ShadingPatch();
  virtual ~ShadingPatch();
  ShadingPatch(const ShadingPatch&) = delete;
  ShadingPatch& operator=(const ShadingPatch&) = delete;

  // The smallest rectangle holding every control point after the device matrix.
  virtual void ComputeBBox(Rect& box) const = 0;
  // Sets the colour of `vertex` to `num_comps` components (filled when
  // `color`) and, when `point`, its position, at (u, v) in [0, 1].
  virtual void Evaluate(MeshVertex& vertex, Int32 num_comps, bool color, bool point, double u, double v) const = 0;

  // The colour bilinear in the corner colours C00, C10, C01, C11.
  void EvalColor(ColorPt& color, Int32 num_comps, double u, double v) const;
  // Colours at (0, 0), (0, 1), (1, 1) and (1, 0), in that order.
  virtual const ColorPt& Corner(Int32 k) const = 0;

  // Empties the sets and every mesh list.
  void ResetMesh();
  const PatchMesh& Mesh() const noexcept { return *m_mesh; }
  // The mesh arrays for changing: a private copy while records share them.
  PatchMesh& EditMesh();
  std::shared_ptr<const PatchMesh> ShareMesh() const { return m_mesh; }

  double m_cx[13] = {};
  double m_cy[13] = {};
  ColorPt m_colors[5];
  Int32 m_fold_state = -1;
  bool m_visible = false;
  bool m_complete = false;
  Int32 m_num_comps = 3;
  double m_color_tolerance = -1.0;
  std::set<double> m_u_set;
  std::set<double> m_v_set;
  std::vector<MeshQuad> m_quads;
  std::vector<MeshQuad> m_spare_quads;
  Common::Matrix2D m_device_mtx;
  Rect m_clip;
  double m_clip_extra = 0;

 private:
  std::shared_ptr<PatchMesh> m_mesh;
};

class CoonsPatch : public ShadingPatch {
 public:
  void ComputeBBox(Rect& box) const override;
  void Evaluate(MeshVertex& vertex, Int32 num_comps, bool color, bool point, double u, double v) const override;
  const ColorPt& Corner(Int32 k) const override { return m_colors[k + 1]; }
  // The point at (u, v) by the Coons formula.
  void EvalPoint(double u, double v, double& x, double& y) const;
};

class TensorPatch : public ShadingPatch {
 public:
  void ComputeBBox(Rect& box) const override;
  void Evaluate(MeshVertex& vertex, Int32 num_comps, bool color, bool point, double u, double v) const override;
  const ColorPt& Corner(Int32 k) const override { return m_colors[k]; }
  void EvalPoint(double u, double v, double& x, double& y) const;

  // p_ij at index 4 i + j (i along u, j along v).
  double m_px[16] = {};
  double m_py[16] = {};
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
