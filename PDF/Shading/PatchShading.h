// What Coons (type 6) and tensor-product (type 7) patch meshes share: the
// patches read from the stream, the colour functions and the meshing of
// the patches into Gouraud meshes for one device matrix, clip and step.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "PDF/Function/Function.h"
#include "PDF/Shading/ShadingImpl.h"
#include "PDF/Shading/ShadingPatch.h"

namespace zel {
namespace PDF {
namespace Shd {

// The settings of one mesh request, as the meshing of a patch reads them.
struct MeshRequest {
  Common::Matrix2D m_device_mtx;
  Rect m_clip;
  double m_clip_extra = 0;
  bool m_fold_check = false;
  double m_step = 1.0;
  double m_color_tolerance = 1.0 / 128;
  Int32 m_num_comps = 0;
  ColorSpace m_rgb_cs;  // converts patch colours to RGB (the base space for Indexed)
};

class PatchShading : public ShadingImpl {
 public:
  // Patches a shading may hold; larger streams are rejected.
  static constexpr Int32 kMaxPatches = 1 << 17;
  // Mesh vertices one full meshing pass may make over all patches.
  static constexpr std::size_t kMaxMeshVertices = std::size_t(1) << 23;

  explicit PatchShading(SDF::Obj* obj);
  ~PatchShading() override;

  // One record per visible patch. Each record holds its mesh arrays, so it
  // stays valid after later requests (from any thread) re-mesh the patches.
  void GetGouraudMeshes(std::vector<GouraudMesh>& out, const Common::Matrix2D& device_mtx, const MeshClip& clip,
                        bool fold_check, double step) override;
  // Reads the patches from the stream, replacing those held before.
  virtual void Parse() = 0;

  // Drops every patch (under the meshing lock); a later request parses again.
  void ReleasePatches();

  Int32 GetPatchCount() const noexcept { return static_cast<Int32>(m_patches.size()); }
  const ShadingPatch& GetPatch(Int32 i) const { return *m_patches[static_cast<std::size_t>(i)]; }

 protected:
  // Reads Coons patches (12 points each) or tensor patches (16 points).
  void ParsePatches(bool tensor);

 private:
  void RunPass(const MeshRequest& req, bool full, bool placement);

  bool m_meshed = false;
  std::vector<std::unique_ptr<ShadingPatch>> m_patches;
  std::vector<Function> m_functions;
  Int32 m_num_comps = 0;
  Common::Matrix2D m_device_mtx;
  Rect m_clip;
  double m_clip_extra = 0;
  double m_step = 1.0;
  double m_color_tolerance = 1.0 / 128;
  bool m_fold_check = false;
  std::recursive_mutex m_mesh_mutex;
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
