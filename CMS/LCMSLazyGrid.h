// A Little CMS optimisation step that samples a transform's grid on
// demand.
//
// For a transform from CMYK or Lab to RGB on integer samples, Little CMS
// replaces the profile pipeline by a grid (17^4 nodes for CMYK, 33^3 for
// Lab) and evaluates the pipeline at every node up front: 83521 or 35937
// evaluations, far more work than converting the handful of colours most
// pages use. The step installed here builds the same grid, with the same
// node values and the same interpolation, but evaluates a node only when a
// colour first falls into a cell that uses it; the results are the ones of
// the precalculated grid, bit for bit. Byte CMYK to byte RGB may also go
// through the grid directly, without Little CMS's per-pixel conversion of
// the samples to 16 bits and back, which costs about a fifth as much as the
// interpolation itself.
#pragma once

namespace zel {
namespace CMS {

// A grid installed by the step (opaque outside it).
struct LazyGrid;

// Registers the step with Little CMS once per process (later calls do
// nothing). Returns false when Little CMS refused it.
bool RegisterLazyGridStep();

// While an object of this class lives, transforms created on the same
// thread may use the step; elsewhere Little CMS optimises as usual.
class LazyGridScope {
 public:
  LazyGridScope() noexcept;
  ~LazyGridScope();
  LazyGridScope(const LazyGridScope&) = delete;
  LazyGridScope& operator=(const LazyGridScope&) = delete;

  // The grid of the last transform from 8-bit CMYK to 8-bit RGB (no other
  // layout) made in this scope, or null. It belongs to that transform and
  // lives as long as it; read it only when the transform was made.
  LazyGrid* CMYKByteGrid() const noexcept { return m_cmyk_bytes; }

 private:
  friend struct LazyGridScopeAccess;
  LazyGridScope* m_previous;
  LazyGrid* m_cmyk_bytes = nullptr;
};

// Converts `pixels` pixels of 8-bit CMYK (four bytes each) to 8-bit RGB
// (three bytes each) through `grid`, exactly as the Little CMS transform
// that holds the grid converts them, without its per-pixel formatters.
void ConvertCMYKBytes(LazyGrid& grid, const unsigned char* in, unsigned char* out, unsigned pixels);

}  // namespace CMS
}  // namespace zel
