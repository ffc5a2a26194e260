/*
 * Reads Coons or tensor patches from a bit stream and turns them into Gouraud meshes on request.
 * GetGouraudMeshes compares the new settings with those kept from the last request, parses on
 * first use, and has RunPass rebuild the grids, redo only the triangles, or skips it when nothing
 * relevant changed. The patches, the kept settings and m_meshed are shared state under one mutex,
 * recursive so that ParsePatches can take it again when Parse runs inside a request.
 */
#include "PDF/Shading/PatchShading.h"

#include <cmath>

#include "Common/StringPrintf.h"
#include "PDF/Shading/MeshDecoder.h"
#include "PDF/Shading/PatchMeshing.h"
#include "PDF/Shading/ShadingErrors.h"
#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Shd {

namespace {

// Stream position of each tensor control point, as index 4 i + j.
constexpr int kTensorOrder[16] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4, 5, 6, 10, 9};

// Raw values of the previous patch whose shared edge the flags 1 to 3 reuse:
// four points and two corner colours, by stream position. The pattern is
// the same for Coons and tensor patches.
constexpr int kSharedPoints[3][4] = {{3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
// Corner colour k belongs to stream point 3k, so the pairs follow from kSharedPoints: flag 1
// reuses points 3 to 6, whose ends are corners 1 and 2, and flag 3 reuses points 9 to 0, whose
// ends are corners 3 and 0.
constexpr int kSharedColors[3][2] = {{1, 2}, {2, 3}, {3, 0}};

// Exact comparison on purpose of reuse: the smallest difference counts as a change, and so does a
// NaN on either side.
bool Changed(double a, double b) { return !(a == b); }

}  // namespace

PatchShading::PatchShading(SDF::Obj* obj) : ShadingImpl(obj) {}

PatchShading::~PatchShading() { ReleasePatches(); }

// Clearing m_meshed together with the patches is what makes the next request parse; with the flag
// left set it would run over an empty list and return no records.
void PatchShading::ReleasePatches() {
  std::lock_guard<std::recursive_mutex> lock(m_mesh_mutex);
  m_patches.clear();
  m_meshed = false;
}

// Keeps the raw values of the latest patch in px, py and colors, by stream position, across loop
// turns. A patch with a shared edge takes its start from them, so they must stay undecoded and
// unsorted; decoding writes only into the patch.
void PatchShading::ParsePatches(bool tensor) {
  const Int32 type = tensor ? 7 : 6;
  const Int32 num_points = tensor ? 16 : 12;
  MeshDecoder dec(m_obj, GetBaseColorSpace(), type, tensor ? "Bad Decode array" : "Bad Decode Array", true);
  m_num_comps = dec.GetNumComps();
  m_functions = dec.GetFunctions();
  const std::string bad_flag = StringPrintf("Invalid edge flag in type %d shading", type);

  Filters::Filter::Ptr data = m_obj->GetDecodedStream();
  Filters::BitStreamReader reader(data.get());

  std::lock_guard<std::recursive_mutex> lock(m_mesh_mutex);
  m_patches.clear();
  m_patches.reserve(100);
  UInt32 px[16] = {}, py[16] = {};
  UInt32 colors[4][MeshDecoder::kMaxColorValues] = {};
  const Int32 nv = dec.GetNumColorValues();
  try {
    while (reader.Peek() >= 0) {
      // Tested before the patch is added, so exactly kMaxPatches patches pass and one more throws.
      ZEL_VERIFY(static_cast<Int32>(m_patches.size()) < kMaxPatches, "Patch mesh shading holds more than %d patches",
                 kMaxPatches);
      std::unique_ptr<ShadingPatch> owned;
      if (tensor)
        owned = std::make_unique<TensorPatch>();
      else
        owned = std::make_unique<CoonsPatch>();
      ShadingPatch& patch = *owned;
      m_patches.push_back(std::move(owned));

      const UInt32 flag = dec.ReadFlag(reader);
      ZEL_SHD_CHECK(flag <= 3, "flag <= 3", bad_flag.c_str());
      Int32 first_point = 0, first_color = 0;
      if (flag != 0) {
        // The shared values go through temporaries because source and target overlap. With flag 3
        // the points 9, 10, 11, 0 move to 0, 1, 2, 3: copied in place, point 0 would already hold
        // point 9 when it is needed for point 3. Colours 3 and 0 have the same problem.
        UInt32 sx[4], sy[4], sc[2][MeshDecoder::kMaxColorValues];
        for (int k = 0; k < 4; ++k) {
          sx[k] = px[kSharedPoints[flag - 1][k]];
          sy[k] = py[kSharedPoints[flag - 1][k]];
        }
        for (int k = 0; k < 2; ++k)
          for (Int32 c = 0; c < nv; ++c) sc[k][c] = colors[kSharedColors[flag - 1][k]][c];
        for (int k = 0; k < 4; ++k) px[k] = sx[k], py[k] = sy[k];
        for (int k = 0; k < 2; ++k)
          for (Int32 c = 0; c < nv; ++c) colors[k][c] = sc[k][c];
        first_point = 4;
        first_color = 2;
      }
      // With a shared edge a Coons patch reads 8 more points and a tensor patch 12, then two
      // colours instead of four.
      for (Int32 k = first_point; k < num_points; ++k) {
        px[k] = dec.ReadCoord(reader);
        py[k] = dec.ReadCoord(reader);
      }
      for (Int32 k = first_color; k < 4; ++k) dec.ReadColor(reader, colors[k]);

      if (tensor) {
        TensorPatch& t = static_cast<TensorPatch&>(patch);
        // Tensor points move from stream order to grid order: stream position 4 lands at index 7,
        // which is i = 1, j = 3.
        for (int s = 0; s < 16; ++s) {
          t.m_px[kTensorOrder[s]] = dec.DecodeX(px[s]);
          t.m_py[kTensorOrder[s]] = dec.DecodeY(py[s]);
        }
        for (int k = 0; k < 4; ++k) dec.DecodeColor(colors[k], patch.m_colors[k]);
      } else {
        // Coons patches store points and colours from index 1, tensor patches from index 0, hence
        // the shifted indices here.
        for (int s = 0; s < 12; ++s) {
          patch.m_cx[s + 1] = dec.DecodeX(px[s]);
          patch.m_cy[s + 1] = dec.DecodeY(py[s]);
        }
        for (int k = 0; k < 4; ++k) dec.DecodeColor(colors[k], patch.m_colors[k + 1]);
      }
      patch.m_num_comps = m_num_comps;
    }
  } catch (...) {
    // Nothing of a failed read is kept: the next request reads again.
    m_patches.clear();
    throw;
  }
}

void PatchShading::GetGouraudMeshes(std::vector<GouraudMesh>& out, const Common::Matrix2D& device_mtx,
                                    const MeshClip& clip, bool fold_check, double step) {
  std::lock_guard<std::recursive_mutex> lock(m_mesh_mutex);
  const bool step_changed = Changed(step, m_step);
  const bool scale_changed = Changed(device_mtx.m_a, m_device_mtx.m_a) || Changed(device_mtx.m_d, m_device_mtx.m_d);
  const bool placement_changed = Changed(device_mtx.m_b, m_device_mtx.m_b) ||
                                 Changed(device_mtx.m_c, m_device_mtx.m_c) ||
                                 Changed(device_mtx.m_h, m_device_mtx.m_h) || Changed(device_mtx.m_v, m_device_mtx.m_v);
  const bool clip_changed = !Common::AlmostEqual(clip.m_rect, m_clip);
  const bool fold_changed = fold_check != m_fold_check;

  MeshRequest req;
  req.m_device_mtx = device_mtx;
  req.m_clip = clip.m_rect;
  req.m_clip_extra = clip.m_extra;
  req.m_fold_check = fold_check;
  req.m_step = step;
  req.m_color_tolerance = m_color_tolerance;

  if (!m_meshed) {
    // Must come before m_num_comps is read, since ParsePatches sets it.
    Parse();
    req.m_num_comps = m_num_comps;
    ColorSpace cs = GetBaseColorSpace();
    req.m_rgb_cs = cs.GetType() == ColorSpace::e_indexed ? cs.GetBaseColorSpace() : cs;
    // The first request meshes every patch, whatever it shares with the defaults.
    RunPass(req, true, false);
    // Set only after the pass succeeds; if RunPass throws, the next request parses and meshes from
    // the start.
    m_meshed = true;
  } else {
    req.m_num_comps = m_num_comps;
    ColorSpace cs = GetBaseColorSpace();
    req.m_rgb_cs = cs.GetType() == ColorSpace::e_indexed ? cs.GetBaseColorSpace() : cs;
    // A full pass builds new grids, a placement pass keeps the quads and redoes the triangles.
    // Vertices are stored before the device matrix is applied, so a pure shift leaves them valid.
    const bool full = step_changed || scale_changed || fold_changed;
    const bool placement = placement_changed || clip_changed;
    if (full || placement) RunPass(req, full, placement);
  }
  // Stored only once the meshes match them: a failed request is retried.
  m_device_mtx = device_mtx;
  m_clip = clip.m_rect;
  m_clip_extra = clip.m_extra;
  m_fold_check = fold_check;
  m_step = step;

  out.clear();
  for (const std::unique_ptr<ShadingPatch>& p : m_patches) {
    if (!p->m_visible) continue;
    std::shared_ptr<const PatchMesh> mesh = p->ShareMesh();
    GouraudMesh rec;
    rec.m_vertex_count = static_cast<Int32>(mesh->m_vertices.size());
    rec.m_triangle_count = static_cast<Int32>(mesh->m_triangles.size());
    rec.m_edge_count = static_cast<Int32>(mesh->m_edges.size());
    rec.mp_vertices = rec.m_vertex_count ? mesh->m_vertices.data() : nullptr;
    rec.mp_triangles = rec.m_triangle_count ? mesh->m_triangles.data() : nullptr;
    rec.mp_edges = rec.m_edge_count ? mesh->m_edges.data() : nullptr;
    rec.m_boundary_edge_count = static_cast<Int32>(mesh->m_boundary_edges.size());
    rec.mp_boundary_edges = rec.m_boundary_edge_count ? mesh->m_boundary_edges.data() : nullptr;
    // Comes after the pointers are taken. Moving the shared pointer does not move the arrays, so
    // the pointers stay valid for as long as the record holds it.
    rec.m_hold = std::move(mesh);
    out.push_back(std::move(rec));
  }
}

// Handles each patch on its own: store the settings in it, test its box against the clip, then
// build a new grid, redo the triangles or leave it out.
void PatchShading::RunPass(const MeshRequest& req, bool full, bool placement) {
  Rect clip = req.m_clip;
  clip.Normalize();
  // Each patch's mesh is bounded; this bounds all of them together.
  std::size_t total_vertices = 0;
  for (const std::unique_ptr<ShadingPatch>& owned : m_patches) {
    ShadingPatch& patch = *owned;
    patch.m_device_mtx = req.m_device_mtx;
    patch.m_clip = clip;
    patch.m_clip_extra = req.m_clip_extra;
    patch.m_color_tolerance = req.m_color_tolerance;
    Rect box;
    patch.ComputeBBox(box);
    // Both sides must be under half a unit: a box of 0.4 by 0.3 is tiny, one of 0.4 by 3 is not.
    const bool tiny = box.Width() < 0.5 && box.Height() < 0.5;
    Rect meet;
    const bool visible = meet.Intersect(box, clip);
    if (!visible) {
      patch.m_visible = false;
      // A full pass means the old grid was made for other settings, so it is dropped. In a
      // placement pass it is kept for when the patch comes back into view.
      if (full) patch.ResetMesh();
      continue;
    }
    patch.m_visible = true;
    // A patch without quads is built even in a placement pass, for example when a moved clip shows
    // it for the first time.
    if (full || patch.m_quads.empty()) {
      subdPatchEdges(req, patch, tiny);
      BuildPatchGrid(patch, req.m_num_comps, true);
      patch.m_complete = true;
      // Fold repair splits and reorders quads, so it has to run before the triangles are made from
      // them.
      if (req.m_fold_check) RepairPatchFold(patch, req.m_num_comps, 100, 1.0);
      TriangulatePatch(patch);
      total_vertices += patch.Mesh().m_vertices.size();
      ZEL_VERIFY(total_vertices <= kMaxMeshVertices, "Patch mesh shading needs more than %u mesh vertices",
                 static_cast<unsigned>(kMaxMeshVertices));
    } else if (placement) {
      if (req.m_fold_check && !patch.m_complete) RepairPatchFold(patch, req.m_num_comps, 100, 1.0);
      patch.m_complete = true;
      TriangulatePatch(patch);
    }
  }
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
