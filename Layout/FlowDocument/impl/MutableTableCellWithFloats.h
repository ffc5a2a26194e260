// The content of a table cell that holds floats, laid out with a float
// manager of its own: while the cell is placed that manager is the current
// one, so the cell's floats wrap only the cell's text, grow the cell's box
// and leave the page's floats and the rows around the cell alone. When a
// pass meets a float that the content placed before it did not know of,
// the content is placed again from a copy taken before the pass, as long
// as the float bookkeeping shows progress. The cell's floats that wait for
// the next page stay the cell's and open its part there.
#pragma once

#include <memory>
#include <vector>

#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowOutput/FloatAwarePlacement.h"

namespace zel {
namespace Layout {

class FloatManager;
class SimpleTableCell;

// Whether a cell's content holds a floating box anywhere below it: among
// its children or deeper in the groups, boxes and tables they hold.
bool CellHoldsFloats(const SimpleTableCell& cell);

class MutableTableCellWithFloats final : public LaidOutElement {
 public:
  // Places `content` (a laid-out chain, borrowed from the pool like every
  // laid-out element) in the area the row gives the cell inside its
  // padding.
  MutableTableCellWithFloats(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                             const SimpleTableCell* cell, iMutableElement* content);
  ~MutableTableCellWithFloats() override;

  TypeMaskBits TypeMask() const override { return TypeMask::kMutableTableCellWithFloats; }
  // Reports placed whole when the content and every float of the cell
  // were placed, continues (with the rest as its content) otherwise, and
  // nothing placed when the content did not fit at all. `record.used`
  // reaches the bottom of the cell's floats that lie in the area.
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  void KeepChildrenAlive() override;

  const iMutableElement* Content() const noexcept { return m_content.Current(); }
  // Floats of the cell that wait for its next part.
  const std::vector<iMutableElement*>& PendingFloats() const noexcept { return m_pending; }
  // Passes made by the last placement (1 when the content was placed once).
  Int32 LastPassCount() const noexcept { return m_passes; }
  // Floats the last placement's further passes met again by identifier.
  Int32 LastFloatReplacements() const noexcept { return m_replacements; }
  // Whether the part is fitted beside the page's floats once its content
  // is placed (the table steps its rows aside of floats), and the table's
  // cell spacing in points that its box takes below the content. Set by
  // the row before each placement.
  void SetFitBesideFloats(bool fit, double spacing_points) noexcept {
    m_fit_beside_floats = fit;
    m_spacing_points = spacing_points;
  }
  // How far the last part's content went down to clear the page's floats.
  Int32 LastFloatShift() const noexcept { return m_fit.vertical_shift; }

 private:
  class Part;
  const SimpleTableCell* m_cell;
  ChildCursor m_content;
  // What the pass being placed started from: placed again from it, or
  // sent on whole from it when the part finds no room beside the page's
  // floats.
  PlacementSnapshot m_pass_start;
  std::vector<iMutableElement*> m_pending;
  std::unique_ptr<FloatManager> m_floats;
  Int32 m_passes = 0;
  Int32 m_replacements = 0;
  bool m_fit_beside_floats = false;
  double m_spacing_points = 0;
  CellFitState m_fit;
};

// Whether the cell's content is placed again: the page's retry rule over
// the cell's float manager (another pass while one was asked for and the
// bookkeeping moved, at most 24 such; otherwise only where floats were met
// again without the cursor catching up). Counts the pass when it answers
// true.
bool NeedsAnotherFloatPass(FloatManager& floats);

}  // namespace Layout
}  // namespace zel
