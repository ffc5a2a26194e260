// The open transparency groups of a render, innermost last. Each layer
// describes the part of the bitmap below the group that the group starts
// from (non-isolated groups only), the group's own bitmap and, for a
// knockout group, its result bitmap. A non-isolated group takes its
// backdrop over only when the first element that paints inside it comes:
// until then the layer is pending, and a group whose content paints
// nothing never copies the page below it.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/Render/BitmapConverter.h"

namespace zel {
namespace PDF {

// The bitmaps of a layer (their components are the bytes of a pixel, alpha
// last); one without data is absent.
struct GroupLayer {
  BitmapView backdrop;
  BitmapView group;
  BitmapView knockout_result;
  bool pending = false;
  // An element inside the group (or inside a group nested in it) painted.
  bool painted = false;

  // When pending: every backdrop pixel whose alpha is not 0 is copied into
  // the group bitmap (and into the knockout result when there is one), the
  // others are written as 0; the layer is pending no more.
  void CommitBackdrop();
};

class GroupStack {
 public:
  // Opens a layer; its index stays valid until it is popped.
  size_t Push(const GroupLayer& layer);
  void Pop() noexcept;
  size_t Depth() const noexcept { return m_layers.size(); }
  GroupLayer& At(size_t index) noexcept { return m_layers[index]; }
  const GroupLayer& At(size_t index) const noexcept { return m_layers[index]; }

  // Before an element paints: commits every pending layer, the outermost
  // first, since a nested group's backdrop is the bitmap of the group
  // around it, and marks every open layer painted.
  void CommitPending() {
    if (m_unpainted != 0) CommitAll();
  }
  bool AnyPending() const noexcept;

 private:
  void CommitAll();

  std::vector<GroupLayer> m_layers;
  // Layers among m_layers not marked painted (every pending one is among
  // them).
  UInt32 m_unpainted = 0;
};

}  // namespace PDF
}  // namespace zel
