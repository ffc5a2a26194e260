// The thirteen positional prototypes of a table (corners, first and last
// rows and columns, alternating bands, the inside): which of them a grid
// position has, and which one supplies a formatting property.
#pragma once

#include <functional>
#include <memory>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

enum PositionalPrototype : UInt32 {
  kTopLeftCell = 0,
  kTopRightCell = 1,
  kBottomLeftCell = 2,
  kBottomRightCell = 3,
  kFirstRow = 4,
  kLastRow = 5,
  kFirstColumn = 6,
  kLastColumn = 7,
  kEvenColumnBand = 8,
  kOddColumnBand = 9,
  kEvenRowBand = 10,
  kOddRowBand = 11,
  kInnerCell = 12,
  kPositionalPrototypeCount = 13,
};

// Bit i set when the position (column, row) has prototype i; `enabled`
// holds bit i for an enabled prototype i (bands apply only when enabled).
UInt32 PositionsOf(UInt32 column, UInt32 row, UInt32 columns, UInt32 rows, UInt32 enabled) noexcept;

// The prototype that supplies a property: -1 when the cell has it itself;
// else the first position (in index order) whose prototype has it; else
// the first position the cell has. `have` holds bit i for a prototype
// that has the property.
Int32 ChoosePrototypeSource(UInt32 positions, bool own, UInt32 have) noexcept;

class TableGrid;
class TableGridCell;
class iParagraphStyle;
class iStyleManager;

// One prototype of a table: whether it is enabled, its cell (whose
// border and status bits carry its background and side borders; it is
// never in the grid) and its paragraph style (Color, Bold, Italic).
class iPositionalPrototypeCell {
 public:
  virtual bool IsEnabled() const = 0;
  virtual void SetEnabled(bool on) = 0;
  virtual TableGridCell& GetCell() = 0;
  // A new reference to the prototype's paragraph style (the caller
  // releases it); empty when the table had no style manager.
  virtual StyleHandle GetParagraphStyleHandle() = 0;

 protected:
  ~iPositionalPrototypeCell() = default;
};

// The prototypes of a table: a cell each, whether it is enabled, and a
// paragraph style each that the style manager made as a copy of the
// table's paragraph style. Shared by a table and its clones; the styles
// are released, the last first, with the set.
struct PositionalPrototypeSet {
  // Without styles (a table without a style manager).
  PositionalPrototypeSet();
  PositionalPrototypeSet(iStyleManager* manager, const iParagraphStyle* table_style);
  ~PositionalPrototypeSet();
  PositionalPrototypeSet(const PositionalPrototypeSet&) = delete;
  PositionalPrototypeSet& operator=(const PositionalPrototypeSet&) = delete;

  iPositionalPrototypeCell& Prototype(UInt32 index);
  // The paragraph style of prototype i, null when it has none.
  iParagraphStyle* Style(UInt32 index) const;

  std::unique_ptr<TableGridCell> cells[kPositionalPrototypeCount];
  bool enabled[kPositionalPrototypeCount] = {};
  StyleHandle styles[kPositionalPrototypeCount];

 private:
  class Entry final : public iPositionalPrototypeCell {
   public:
    bool IsEnabled() const override { return m_set->enabled[m_index]; }
    void SetEnabled(bool on) override { m_set->enabled[m_index] = on; }
    TableGridCell& GetCell() override { return *m_set->cells[m_index]; }
    StyleHandle GetParagraphStyleHandle() override;

    PositionalPrototypeSet* m_set = nullptr;
    UInt32 m_index = 0;
  };
  Entry m_entries[kPositionalPrototypeCount];
};

// The paragraph style of a grid cell's element, made and linked when the
// cell has none; null when the cell has no element or no style manager.
using tCellParagraphStyle = std::function<iParagraphStyle*(TableGridCell&)>;

// Copies the background and side borders of the prototypes onto every
// origin entry's cell (the default cell once per position it holds),
// except what a cell has of its own; with `cell_style`, then Color, Bold
// and Italic from the prototypes' paragraph styles into the cell's, each
// unless the cell's style has it set.
void ApplyPositionalFormatting(TableGrid& grid, const PositionalPrototypeSet& prototypes,
                               const tCellParagraphStyle& cell_style = {});

}  // namespace Layout
}  // namespace zel
