// The steps that turn one patch into a triangle mesh: edge subdivision,
// the parameter grid with colour refinement, quad splitting, fold repair
// and triangulation.
#pragma once

#include "PDF/Shading/PatchShading.h"

namespace zel {
namespace PDF {
namespace Shd {

// Values a patch's u set or v set may hold; subdivision stops there.
constexpr std::size_t kMaxPatchParams = 257;
// Quads a patch may hold; refinement stops there.
constexpr std::size_t kMaxPatchQuads = 1 << 16;

// Refills the u and v sets of `patch` from its four edges in device space.
void subdPatchEdges(const MeshRequest& req, ShadingPatch& patch, bool tiny);
// Largest distance of the edge piece from the line through its ends and
// from its evenly parametrised chord, in device units.
void evalEdgeDistortion(const ShadingPatch& patch, Int32 num_comps, double& line_dist, double& chord_dev,
                        const MeshVertex& start, const MeshVertex& end, double str_u, double str_v, double end_u,
                        double end_v);
// The grid of the u and v sets, refined by colour when `refine`.
void BuildPatchGrid(ShadingPatch& patch, Int32 num_comps, bool refine);
// Splits quad `q` into four; answers the child indices.
void SplitQuad(ShadingPatch& patch, Int32 num_comps, Int32 q, Int32 children[4]);
// The diagonal of quad `q` (cached in the quad): 1 along q0-q2, 0 along q1-q3.
Int32 ChooseDiagonal(ShadingPatch& patch, MeshQuad& quad);
// Two triangles per visible quad, with edges and boundary edges.
void TriangulatePatch(ShadingPatch& patch);
// Refines and reorders folded patches; true when a quad was split.
bool RepairPatchFold(ShadingPatch& patch, Int32 num_comps, Int32 resolution, double size_limit);
// Whether the patch folds over itself.
bool PatchFolds(const ShadingPatch& patch);

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
