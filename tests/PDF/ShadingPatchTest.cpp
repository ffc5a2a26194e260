// Patch records and their evaluation, patch mesh streams, edge subdivision,
// meshing, triangulation and fold repair.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

#include "PDF/Shading.h"
#include "PDF/Shading/PatchMeshing.h"
#include "PDF/Shading/PatchShading.h"
#include "ShadingTestSupport.h"

namespace zel {
namespace PDF {
namespace {

using shdtest::BitWriter;
using shdtest::ThrownMessage;
using shdtest::RampFunction;
using shdtest::ShadingDoc;
using Pt = std::array<double, 2>;

// The stream-order points of a Coons patch over the axis-aligned square
// [x, x + a] x [y, y + a] with evenly spaced control points.
std::vector<Pt> SquarePoints(double x, double y, double a) {
  const double t = a / 3;
  return {{x, y},         {x, y + t},         {x, y + 2 * t},     {x, y + a},
          {x + t, y + a}, {x + 2 * t, y + a}, {x + a, y + a},     {x + a, y + 2 * t},
          {x + a, y + t}, {x + a, y},         {x + 2 * t, y},     {x + t, y}};
}

void SetCoons(Shd::CoonsPatch& p, const std::vector<Pt>& pts, std::array<double, 4> gray) {
  for (int k = 0; k < 12; ++k) p.m_cx[k + 1] = pts[static_cast<std::size_t>(k)][0], p.m_cy[k + 1] = pts[static_cast<std::size_t>(k)][1];
  for (int k = 0; k < 4; ++k) {
    p.m_colors[k + 1].SetColorantNum(1);
    p.m_colors[k + 1].Set(0, gray[static_cast<std::size_t>(k)]);
  }
  p.m_num_comps = 1;
}

// One Coons patch record of 8-bit flag, coordinates and gray values.
void PutCoons(BitWriter& w, UInt32 flag, const std::vector<Pt>& pts, const std::vector<UInt32>& grays,
              int flag_bits = 8) {
  w.Put(flag, flag_bits);
  for (const Pt& p : pts) w.Put(static_cast<UInt32>(p[0]), 8).Put(static_cast<UInt32>(p[1]), 8);
  for (UInt32 g : grays) w.Put(g, 8);
}

const char* kCoonsGray =
    "/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8"
    " /Decode [0 255 0 255 0 1]";

struct OnePatchMesh {
  ShadingDoc doc;
  Shading sh;
  OnePatchMesh(const std::string& dict, const std::string& data) {
    doc.Stream(10, dict, data);
    doc.Open();
    sh = Shading(doc.Get(10));
  }
  ~OnePatchMesh() { sh = Shading(); }
  Shd::PatchShading& Impl() { return static_cast<Shd::PatchShading&>(*sh.GetImpl()); }
};

Shd::MeshClip Clip(double x1, double y1, double x2, double y2) {
  Shd::MeshClip c;
  c.m_rect = Rect(x1, y1, x2, y2);
  return c;
}

TEST(ShadingPatchTest, EvaluationOfCoonsAndTensorForms) {
  Shd::CoonsPatch coons;
  std::vector<Pt> pts = SquarePoints(0, 0, 30);
  pts[1] = {-4, 7};  // a bent u = 0 edge
  pts[7] = {33, 25};
  SetCoons(coons, pts, {0, 0.25, 0.5, 1});
  Shd::MeshVertex v;
  // The corners are the stored points bit for bit.
  const double corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const int point_of[4] = {1, 4, 7, 10};
  for (int k = 0; k < 4; ++k) {
    coons.Evaluate(v, 1, true, true, corners[k][0], corners[k][1]);
    EXPECT_EQ(v.m_x, coons.m_cx[point_of[k]]);
    EXPECT_EQ(v.m_y, coons.m_cy[point_of[k]]);
  }
  // The colour is bilinear in the corners c1 (0,0), c2 (0,1), c3 (1,1), c4 (1,0).
  coons.Evaluate(v, 1, true, false, 0.5, 0.5);
  EXPECT_DOUBLE_EQ(v.m_color.Get(0), (0 + 0.25 + 0.5 + 1) / 4);
  coons.Evaluate(v, 1, true, false, 1, 0);
  EXPECT_DOUBLE_EQ(v.m_color.Get(0), 1.0);

  // The standard conversion to tensor form evaluates to the same points.
  Shd::TensorPatch tensor;
  const auto P = [&](int k) { return Pt{coons.m_cx[k], coons.m_cy[k]}; };
  const int boundary[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
  for (int k = 0; k < 12; ++k) {
    tensor.m_px[4 * boundary[k][0] + boundary[k][1]] = P(k + 1)[0];
    tensor.m_py[4 * boundary[k][0] + boundary[k][1]] = P(k + 1)[1];
  }
  // Interior points from the boundary, for the corner (i0, j0) nearest (i, j).
  const auto inner = [&](int i, int j, int axis) {
    const auto p = [&](int ii, int jj) { return axis == 0 ? tensor.m_px[4 * ii + jj] : tensor.m_py[4 * ii + jj]; };
    const int i0 = i == 1 ? 0 : 3, j0 = j == 1 ? 0 : 3, i3 = 3 - i0, j3 = 3 - j0;
    return (-4 * p(i0, j0) + 6 * (p(i0, j) + p(i, j0)) - 2 * (p(i0, j3) + p(i3, j0)) + 3 * (p(i3, j) + p(i, j3)) -
            p(i3, j3)) /
           9;
  };
  for (int i : {1, 2})
    for (int j : {1, 2}) {
      const double x = inner(i, j, 0), y = inner(i, j, 1);
      tensor.m_px[4 * i + j] = x;
      tensor.m_py[4 * i + j] = y;
    }
  for (double u : {0.1, 0.5, 0.8})
    for (double w : {0.2, 0.5, 0.9}) {
      SCOPED_TRACE(u * 10 + w);
      double cx, cy, tx, ty;
      coons.EvalPoint(u, w, cx, cy);
      tensor.EvalPoint(u, w, tx, ty);
      EXPECT_NEAR(cx, tx, 1e-9);
      EXPECT_NEAR(cy, ty, 1e-9);
    }

  // Straight, evenly spaced edges give the bilinear map of the corners.
  Shd::CoonsPatch flat;
  SetCoons(flat, SquarePoints(10, 20, 30), {0, 0, 0, 0});
  flat.Evaluate(v, 1, false, true, 0.3, 0.7);
  EXPECT_NEAR(v.m_x, 19, 1e-12);
  EXPECT_NEAR(v.m_y, 41, 1e-12);
  // Without the colour flag the colour still gets its component count.
  Shd::MeshVertex fresh;
  flat.Evaluate(fresh, 6, false, false, 0.5, 0.5);
  EXPECT_TRUE(fresh.m_color.UsesHeap());

  Shd::CoonsPatch dot;
  SetCoons(dot, std::vector<Pt>(12, Pt{5, 6}), {0, 0, 0, 0});
  Rect box;
  dot.ComputeBBox(box);
  EXPECT_EQ(box.x1, 5);
  EXPECT_EQ(box.x2, 5);
  EXPECT_EQ(box.y1, 6);
  EXPECT_EQ(box.y2, 6);
}

TEST(ShadingPatchTest, StreamsOfPatches) {
  BitWriter w;
  PutCoons(w, 0, SquarePoints(0, 0, 30), {0, 51, 102, 153});
  // Flag 1 shares the previous patch's edge of points 4 to 7 and colours c2, c3.
  std::vector<Pt> rest = SquarePoints(0, 30, 30);
  PutCoons(w, 1, std::vector<Pt>(rest.begin() + 4, rest.end()), {204, 255});
  OnePatchMesh m(kCoonsGray, w.Bytes());
  std::vector<Shd::GouraudMesh> meshes;
  m.sh.GetGouraudMeshes(meshes, Common::Matrix2D(), Clip(-100, -100, 100, 100), false, 1);
  Shd::PatchShading& impl = m.Impl();
  ASSERT_EQ(impl.GetPatchCount(), 2);
  const Shd::ShadingPatch& second = impl.GetPatch(1);
  EXPECT_EQ(second.m_cx[1], 0);
  EXPECT_EQ(second.m_cy[1], 30);  // previous point 4
  EXPECT_EQ(second.m_cx[4], 30);
  EXPECT_EQ(second.m_cy[4], 30);  // previous point 7
  EXPECT_EQ(second.m_cy[7], 60);
  EXPECT_DOUBLE_EQ(second.m_colors[1].Get(0), 0.2);  // previous c2
  EXPECT_DOUBLE_EQ(second.m_colors[2].Get(0), 0.4);  // previous c3
  EXPECT_DOUBLE_EQ(second.m_colors[4].Get(0), 1.0);
  EXPECT_EQ(meshes.size(), 2u);
  // Released patches are parsed again by the next request.
  impl.ReleasePatches();
  EXPECT_EQ(impl.GetPatchCount(), 0);
  meshes.clear();
  m.sh.GetGouraudMeshes(meshes, Common::Matrix2D(), Clip(-100, -100, 100, 100), false, 1);
  EXPECT_EQ(impl.GetPatchCount(), 2);
  EXPECT_EQ(meshes.size(), 2u);

  // With 2-bit flags a patch is 226 bits: the padding of its last byte is
  // not taken for another patch.
  BitWriter p2;
  PutCoons(p2, 0, SquarePoints(0, 0, 30), {0, 0, 0, 0}, 2);
  OnePatchMesh padded("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8"
                      " /BitsPerFlag 2 /Decode [0 255 0 255 0 1]",
                      p2.Bytes());
  padded.sh.GetGouraudMeshes(meshes, Common::Matrix2D(), Clip(-100, -100, 100, 100), false, 1);
  EXPECT_EQ(padded.Impl().GetPatchCount(), 1);

  // A first patch with flag 2 takes zeros for the shared values.
  BitWriter z;
  PutCoons(z, 2, std::vector<Pt>(8, Pt{9, 9}), {255, 255});
  OnePatchMesh zero(kCoonsGray, z.Bytes());
  zero.sh.GetGouraudMeshes(meshes, Common::Matrix2D(), Clip(-100, -100, 100, 100), false, 1);
  EXPECT_EQ(zero.Impl().GetPatch(0).m_cx[2], 0);
  EXPECT_EQ(zero.Impl().GetPatch(0).m_colors[1].Get(0), 0);
  EXPECT_EQ(zero.Impl().GetPatch(0).m_cx[5], 9);
}

TEST(ShadingPatchTest, TensorPointOrder) {
  // Sixteen points in stream order; each gets x = its stream position.
  BitWriter w;
  w.Put(0, 8);
  for (UInt32 s = 0; s < 16; ++s) w.Put(s, 8).Put(100 + s, 8);
  for (int k = 0; k < 4; ++k) w.Put(0, 8);
  OnePatchMesh m("/ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8"
                 " /Decode [0 255 0 255 0 1]",
                 w.Bytes());
  std::vector<Shd::GouraudMesh> meshes;
  m.sh.GetGouraudMeshes(meshes, Common::Matrix2D(), Clip(-1000, -1000, 1000, 1000), false, 1);
  const auto& t = static_cast<const Shd::TensorPatch&>(m.Impl().GetPatch(0));
  const int stream_of[16] = {0, 1, 2, 3, 11, 12, 13, 4, 10, 15, 14, 5, 9, 8, 7, 6};  // by index 4 i + j
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(t.m_px[k], stream_of[k]);
  }
}

TEST(ShadingPatchTest, StreamErrors) {
  const std::string gray = "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 ";
  BitWriter good;
  PutCoons(good, 0, SquarePoints(0, 0, 30), {0, 0, 0, 0});
  BitWriter bad_flag;
  PutCoons(bad_flag, 4, SquarePoints(0, 0, 30), {0, 0, 0, 0});
  struct Case {
    std::string dict, data, message;
  } cases[] = {
      {"/ShadingType 6 " + gray + "/Decode [0 1 0 1 0]", good.Bytes(), "Bad Decode Array"},
      {"/ShadingType 7 " + gray + "/Decode [0 1 0 1 0]", good.Bytes(), "Bad Decode array"},
      {"/ShadingType 6 " + gray + "/Decode [0 255 0 255 0 1]", bad_flag.Bytes(), "Invalid edge flag in type 6 shading"},
      {"/ShadingType 6 " + gray + "/Decode [0 255 0 255 0 1]", good.Bytes().substr(0, 20),
       "BitsPerSample per sample is not valid."},
      {"/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8"
       " /Decode [0 255 0 255 0 1] /Function [" + RampFunction(2) + " " + RampFunction(1) + " " + RampFunction(1) + "]",
       good.Bytes(), "Bad Function entry in Type 6 shading"},
      {"/ShadingType 7 " + gray + "/Decode [0 255 0 255 0 1] /Function " + RampFunction(3), good.Bytes(),
       "Bad Function entry in Type 7 shading"},
      // Two colour ranges for a one-component space.
      {"/ShadingType 6 " + gray + "/Decode [0 255 0 255 0 1 0 1]", good.Bytes() + std::string(4, '\0'),
       "Invalid parameter in type 6 shading"},
      {"/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 64"
       " /Decode [0 255 0 255 0 1]",
       good.Bytes(), "BitsPerFlag of a mesh shading must be between 1 and 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    OnePatchMesh m(c.dict, c.data);
    std::vector<Shd::GouraudMesh> meshes;
    const auto request = [&] { m.sh.GetGouraudMeshes(meshes, Common::Matrix2D(), Clip(0, 0, 100, 100), false, 1); };
    EXPECT_EQ(ThrownMessage(request), c.message);
    // Nothing of the failed read is kept, and the next request reads again.
    EXPECT_EQ(m.Impl().GetPatchCount(), 0);
    EXPECT_EQ(ThrownMessage(request), c.message);
  }
}

TEST(ShadingPatchTest, IndexedCornerColoursWrapTo8Bits) {
  std::string palette;
  for (int i = 0; i < 256; ++i) palette += i == 44 ? "FF0000" : "000000";
  BitWriter w;
  PutCoons(w, 0, SquarePoints(0, 0, 30), {0, 0, 0, 0});
  // Raw 0 decodes to 300.7: truncated to 300, whose low 8 bits are 44.
  OnePatchMesh m("/ShadingType 6 /ColorSpace [/Indexed /DeviceRGB 255 <" + palette +
                     ">] /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 300.7 301]",
                 w.Bytes());
  std::vector<Shd::GouraudMesh> meshes;
  m.sh.GetGouraudMeshes(meshes, Common::Matrix2D(), Clip(0, 0, 100, 100), false, 1);
  const Shd::ShadingPatch& p = m.Impl().GetPatch(0);
  EXPECT_EQ(p.m_num_comps, 3);
  EXPECT_DOUBLE_EQ(p.m_colors[1].Get(0), 1.0);
  EXPECT_DOUBLE_EQ(p.m_colors[1].Get(1), 0.0);
}

TEST(ShadingPatchTest, MeshingOfVisibleTinyAndHiddenPatches) {
  BitWriter w;
  PutCoons(w, 0, SquarePoints(0, 0, 30), {128, 128, 128, 128});
  PutCoons(w, 0, SquarePoints(200, 200, 30), {0, 0, 0, 0});
  OnePatchMesh m(kCoonsGray, w.Bytes());
  std::vector<Shd::GouraudMesh> meshes;
  // Scaled by 1/100 the first patch is 0.3 device units wide: tiny.
  m.sh.GetGouraudMeshes(meshes, Common::Matrix2D(0.01, 0, 0, 0.01, 0, 0), Clip(0, 0, 1, 1), false, 1);
  ASSERT_EQ(meshes.size(), 1u);
  const Shd::GouraudMesh& tiny = meshes[0];
  EXPECT_EQ(tiny.m_vertex_count, 4);
  EXPECT_EQ(tiny.m_triangle_count, 2);
  EXPECT_EQ(tiny.m_edge_count, 6);
  EXPECT_EQ(tiny.m_boundary_edge_count, 4);
  EXPECT_EQ(m.Impl().GetPatch(0).m_u_set.size(), 2u);
  EXPECT_FALSE(m.Impl().GetPatch(1).m_visible);
  EXPECT_TRUE(m.Impl().GetPatch(1).m_quads.empty());

  // At full size, equal colours need no refinement: the quads are the grid cells.
  m.sh.GetGouraudMeshes(meshes, Common::Matrix2D(), Clip(0, 0, 100, 100), false, 1);
  ASSERT_EQ(meshes.size(), 1u);
  const Shd::ShadingPatch& p = m.Impl().GetPatch(0);
  EXPECT_EQ(p.m_quads.size(), (p.m_u_set.size() - 1) * (p.m_v_set.size() - 1));
  EXPECT_EQ(meshes[0].m_triangle_count, static_cast<Int32>(2 * p.m_quads.size()));
  // Boundary edges run around the patch: each boundary vertex has one of each.
  Int32 outs = 0, ins = 0;
  for (Int32 i = 0; i < meshes[0].m_vertex_count; ++i) {
    outs += meshes[0].mp_vertices[i].m_out_edge >= 0;
    ins += meshes[0].mp_vertices[i].m_in_edge >= 0;
  }
  EXPECT_EQ(outs, meshes[0].m_boundary_edge_count);
  EXPECT_EQ(ins, meshes[0].m_boundary_edge_count);
  for (Int32 b = 0; b < meshes[0].m_boundary_edge_count; ++b) {
    const Shd::MeshEdge& e = meshes[0].mp_edges[meshes[0].mp_boundary_edges[b]];
    const Shd::MeshVertex& from = meshes[0].mp_vertices[e.m_from];
    const Shd::MeshVertex& to = meshes[0].mp_vertices[e.m_to];
    // Counter-clockwise in parameter space.
    if (from.m_v == 0 && to.m_v == 0) {
      EXPECT_LT(from.m_u, to.m_u);
    }
    if (from.m_u == 0 && to.m_u == 0) {
      EXPECT_GT(from.m_v, to.m_v);
    }
  }
}

TEST(ShadingPatchTest, RequestsReuseAndRecordsSurviveRemeshing) {
  BitWriter w;
  std::vector<Pt> curved = SquarePoints(0, 0, 90);
  curved[4] = {30, 120};  // a bulging v = 1 edge
  curved[5] = {60, 120};
  PutCoons(w, 0, curved, {0, 255, 0, 255});
  OnePatchMesh m(kCoonsGray, w.Bytes());
  std::vector<Shd::GouraudMesh> first, again, panned, zoomed;
  const Shd::MeshClip clip = Clip(-500, -500, 500, 500);
  m.sh.GetGouraudMeshes(first, Common::Matrix2D(), clip, false, 1);
  m.sh.GetGouraudMeshes(again, Common::Matrix2D(), clip, false, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(again[0].mp_vertices, first[0].mp_vertices);
  const std::size_t us = m.Impl().GetPatch(0).m_u_set.size();
  const std::size_t quads = m.Impl().GetPatch(0).m_quads.size();

  // Panning re-triangulates the same grid; the old record keeps its arrays.
  m.sh.GetGouraudMeshes(panned, Common::Matrix2D(1, 0, 0, 1, 7, 3), clip, false, 1);
  EXPECT_EQ(m.Impl().GetPatch(0).m_quads.size(), quads);
  EXPECT_EQ(panned[0].m_vertex_count, first[0].m_vertex_count);
  // Zooming subdivides again, finer.
  m.sh.GetGouraudMeshes(zoomed, Common::Matrix2D(4, 0, 0, 4, 0, 0), Clip(-5000, -5000, 5000, 5000), false, 1);
  EXPECT_GT(m.Impl().GetPatch(0).m_u_set.size(), us);
  // The first record still reads the mesh it was given.
  EXPECT_EQ(first[0].m_vertex_count, again[0].m_vertex_count);
  for (Int32 i = 0; i < first[0].m_vertex_count; ++i) {
    EXPECT_GE(first[0].mp_vertices[i].m_u, 0);
    EXPECT_LE(first[0].mp_vertices[i].m_u, 1);
  }
}

// Threads asking for different scales re-mesh the shared patches while the
// others still read the records they were given.
TEST(ShadingPatchTest, RecordsStayReadableWhileOtherThreadsRemesh) {
  BitWriter w;
  PutCoons(w, 0, SquarePoints(0, 0, 60), {0, 255, 0, 255});
  PutCoons(w, 0, SquarePoints(60, 0, 60), {255, 0, 255, 0});
  OnePatchMesh m(kCoonsGray, w.Bytes());
  std::vector<std::thread> threads;
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        std::vector<Shd::GouraudMesh> meshes;
        const double s = 1 + ((t + i) % 3);
        m.sh.GetGouraudMeshes(meshes, Common::Matrix2D(s, 0, 0, s, 0, 0), Clip(-1000, -1000, 1000, 1000), false, 1);
        for (const Shd::GouraudMesh& mesh : meshes)
          for (Int32 k = 0; k < mesh.m_triangle_count; ++k) {
            const Shd::MeshTriangle& tri = mesh.mp_triangles[k];
            if (tri.m_a < 0 || tri.m_a >= mesh.m_vertex_count || mesh.mp_vertices[tri.m_a].m_x < 0 ||
                mesh.mp_vertices[tri.m_a].m_x > 120)
              ++bad[static_cast<std::size_t>(t)];
          }
      }
    });
  for (std::thread& th : threads) th.join();
  for (int b : bad) EXPECT_EQ(b, 0);
}

TEST(ShadingPatchTest, ColourRefinementOfATwistedField) {
  // c00 + c11 differs from c01 + c10: the centre misses the diagonal mean.
  BitWriter w;
  PutCoons(w, 0, SquarePoints(0, 0, 30), {0, 255, 0, 0});
  OnePatchMesh m(kCoonsGray, w.Bytes());
  std::vector<Shd::GouraudMesh> meshes;
  m.sh.GetGouraudMeshes(meshes, Common::Matrix2D(), Clip(-100, -100, 100, 100), false, 1);
  const Shd::ShadingPatch& p = m.Impl().GetPatch(0);
  const std::size_t cells = (p.m_u_set.size() - 1) * (p.m_v_set.size() - 1);
  EXPECT_GT(p.m_quads.size(), cells);
  for (const Shd::MeshQuad& q : p.m_quads) {
    const auto& vs = p.Mesh().m_vertices;
    double u = 0, v = 0;
    for (Int32 k = 0; k < 4; ++k) u += vs[static_cast<std::size_t>(q.m_q[k])].m_u, v += vs[static_cast<std::size_t>(q.m_q[k])].m_v;
    ColorPt c;
    p.EvalColor(c, 1, u / 4, v / 4);
    const Int32 a = q.m_diagonal == 1 ? 0 : 1, b = q.m_diagonal == 1 ? 2 : 3;
    const double mean = (vs[static_cast<std::size_t>(q.m_q[a])].m_color.Get(0) + vs[static_cast<std::size_t>(q.m_q[b])].m_color.Get(0)) / 2;
    EXPECT_LE(std::fabs(c.Get(0) - mean), 1.0 / 128 + 1e-12);
  }
}

TEST(ShadingPatchTest, EdgeDistortion) {
  Shd::CoonsPatch even;
  SetCoons(even, SquarePoints(0, 0, 30), {0, 0, 0, 0});
  Shd::MeshVertex a, b;
  even.Evaluate(a, 1, false, true, 0, 0);
  even.Evaluate(b, 1, false, true, 1, 0);
  double line = -1, chord = -1;
  Shd::evalEdgeDistortion(even, 1, line, chord, a, b, 0, 0, 1, 0);
  EXPECT_NEAR(line, 0, 1e-12);
  EXPECT_NEAR(chord, 0, 1e-12);

  // Control points bunched near one end: straight, but unevenly parametrised.
  Shd::CoonsPatch bunched;
  std::vector<Pt> pts = SquarePoints(0, 0, 30);
  pts[11] = {1, 0};
  pts[10] = {2, 0};
  SetCoons(bunched, pts, {0, 0, 0, 0});
  Shd::evalEdgeDistortion(bunched, 1, line, chord, a, b, 0, 0, 1, 0);
  EXPECT_NEAR(line, 0, 1e-12);
  EXPECT_GT(chord, 1);

  EXPECT_EQ(ThrownMessage([&] { Shd::evalEdgeDistortion(even, 1, line, chord, a, b, 0, 0, 1, 1.5); }),
            "Bad parameter values");
}

TEST(ShadingPatchTest, SubdivisionIsBoundedWhateverTheStep) {
  BitWriter w;
  std::vector<Pt> curved = SquarePoints(0, 0, 90);
  curved[4] = {30, 200};
  PutCoons(w, 0, curved, {0, 255, 0, 255});
  OnePatchMesh m(kCoonsGray, w.Bytes());
  std::vector<Shd::GouraudMesh> meshes;
  for (double step : {1e-9, 0.0, -1.0}) {
    SCOPED_TRACE(step);
    m.sh.GetGouraudMeshes(meshes, Common::Matrix2D(50, 0, 0, 50, 0, 0), Clip(-1e6, -1e6, 1e6, 1e6), false, step);
    const Shd::ShadingPatch& p = m.Impl().GetPatch(0);
    EXPECT_LE(p.m_u_set.size(), Shd::kMaxPatchParams);
    EXPECT_LE(p.m_quads.size(), Shd::kMaxPatchQuads);
  }
}

TEST(ShadingPatchTest, FoldDetectionAndPaintingOrder) {
  Shd::CoonsPatch flat;
  SetCoons(flat, SquarePoints(0, 0, 30), {0, 0, 0, 0});
  EXPECT_FALSE(Shd::PatchFolds(flat));

  // The v = 1 edge swung across the v = 0 edge: every line of constant v
  // passes through (20, 0), so the surface folds over itself there.
  Shd::CoonsPatch folded;
  const std::vector<Pt> pts = {{0, 0},  {0, -20.0 / 3}, {0, -40.0 / 3}, {0, -20}, {10, -10}, {20, 0},
                               {30, 10}, {30, 20.0 / 3}, {30, 10.0 / 3}, {30, 0},  {20, 0},   {10, 0}};
  SetCoons(folded, pts, {0, 0, 0, 0});
  EXPECT_TRUE(Shd::PatchFolds(folded));

  // Only corner values: never tested, never sorted.
  folded.m_u_set = {0, 1};
  folded.m_v_set = {0, 1};
  EXPECT_FALSE(Shd::RepairPatchFold(folded, 1, 100, 1.0));
  EXPECT_EQ(folded.m_fold_state, -1);

  folded.m_u_set = {0, 0.25, 0.5, 0.75, 1};
  folded.m_v_set = {0, 1};
  folded.m_color_tolerance = -1;
  folded.m_clip = Rect(-100, -100, 100, 100);
  Shd::BuildPatchGrid(folded, 1, false);
  Shd::RepairPatchFold(folded, 1, 100, 1.0);
  EXPECT_EQ(folded.m_fold_state, 1);
  EXPECT_EQ(folded.m_v_set.size(), 5u);  // grown to the u set's size
  for (std::size_t i = 1; i < folded.m_quads.size(); ++i) {
    const Shd::MeshQuad& a = folded.m_quads[i - 1];
    const Shd::MeshQuad& b = folded.m_quads[i];
    EXPECT_TRUE(a.m_v < b.m_v || (a.m_v == b.m_v && a.m_u <= b.m_u)) << i;
    EXPECT_FALSE(b.m_deleted);
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
