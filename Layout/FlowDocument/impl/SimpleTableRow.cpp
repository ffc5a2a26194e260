/*
 * Implements a table row as a thin element over a grid row: column positions, height and flags are
 * read from and written to the grid, while the content tree holds the cell elements. Adding a cell
 * changes the grid first, then has the table bring the elements into step, and only then is the
 * resulting cell element handed back. The grid and the elements point at one another through
 * `m_link` and `m_grid`, so either side can go first. Style is the exception: it lives in the row
 * itself and rests on the table's default row style.
 */
#include "Layout/FlowDocument/impl/SimpleTableRow.h"

#include <algorithm>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/SimpleTableCell.h"

namespace zel {
namespace Layout {

// Sets the back link, so that code holding only the grid row can reach this element through
// `m_link`.
SimpleTableRow::SimpleTableRow(iContentNodeBase* container, TableGridRow* grid) : iContentNode(container), m_grid(grid) {
  if (m_grid != nullptr) m_grid->m_link = this;
}

// The link is cleared only while it still names this row; a grid row that has been linked to
// another element keeps that link.
SimpleTableRow::~SimpleTableRow() {
  if (m_grid != nullptr && m_grid->m_link == this) m_grid->m_link = nullptr;
}

// The parent's type mask is tested before the downcast, so a row standing in some other kind of
// node answers null, as does a row without a parent.
SimpleTable* SimpleTableRow::Table() const {
  iContentNodeBase* parent = Parent();
  if (parent == nullptr) return nullptr;
  iContentNode* node = static_cast<iContentNode*>(parent);
  return IsOfKind(node->TypeMask(), TypeMask::kTable) ? static_cast<SimpleTable*>(node) : nullptr;
}

// The base call comes first because `Table()` reads the parent it sets.
void SimpleTableRow::SetParent(iContentNodeBase* node) {
  iContentElement::SetParent(node);
  if (node == nullptr || m_grid == nullptr) return;
  SimpleTable* table = Table();
  // Comparing grids tells a real move from a re-parenting within the same table, where the grid
  // row is already in place and nothing is taken over.
  if (table != nullptr && m_grid->GetTable() != &table->Grid()) table->TakeOverRow(*this);
}

SimpleTableCell* SimpleTableRow::ElementFor(TableGridCell* cell) {
  SimpleTable* table = Table();
  return table != nullptr ? table->SyncAfterCellAdd(this, cell) : nullptr;
}

// The table is checked before the grid is touched: without one, `ElementFor` could give no element
// and the grid would be left with a cell nobody represents. The other adding methods keep the same
// order.
SimpleTableCell* SimpleTableRow::AddCell(Int32 kind, double width) {
  if (m_grid == nullptr || Table() == nullptr) return nullptr;
  return ElementFor(m_grid->AddCell(kind, width));
}

SimpleTableCell* SimpleTableRow::AddHMergedCell(Int32 count, Int32 kind, double width) {
  if (m_grid == nullptr || Table() == nullptr) return nullptr;
  return ElementFor(m_grid->AddHMergedCell(count, kind, width));
}

SimpleTableCell* SimpleTableRow::AddVMergedCell(Int32 x_span, Int32 y_span, Int32 kind, double width) {
  if (m_grid == nullptr || Table() == nullptr) return nullptr;
  return ElementFor(m_grid->AddVMergedCell(x_span, y_span, kind, width));
}

SimpleTableCell* SimpleTableRow::BeginVMergedCell(Int32 x_span, Int32 kind, double width) {
  if (m_grid == nullptr || Table() == nullptr) return nullptr;
  return ElementFor(m_grid->BeginVMergedCell(x_span, kind, width));
}

// Closing a merge adds no cell, so the element is read straight from the grid cell's link instead
// of going through `ElementFor`. It is null when the grid returns no cell or the cell has no
// element.
SimpleTableCell* SimpleTableRow::FinalizeVMergedCell(UInt32 column) {
  if (m_grid == nullptr) return nullptr;
  TableGridCell* cell = m_grid->FinalizeVMergedCell(column);
  return cell != nullptr ? static_cast<SimpleTableCell*>(cell->m_link) : nullptr;
}

SimpleTableCell* SimpleTableRow::BeginHMergedCell(Int32 kind, double width) {
  if (m_grid == nullptr || Table() == nullptr) return nullptr;
  return ElementFor(m_grid->BeginHMergedCell(kind, width));
}

void SimpleTableRow::ExtendHMergedCell() {
  if (m_grid == nullptr || Table() == nullptr) return;
  m_grid->ExtendHMergedCell();
}

SimpleTableCell* SimpleTableRow::AddDefaultCell(UInt32 column) {
  SimpleTable* table = Table();
  if (m_grid == nullptr || table == nullptr) return nullptr;
  // Checked before the grid is changed; `kMaxColumns` itself is already out of range, the last
  // valid column being one less.
  if (column >= TableGrid::kMaxColumns)
    throw LayoutAssertException("(column < kMaxColumns)", __LINE__, TableGrid::kRowSourcePath, "AddDefaultCell",
                                "column out of range");
  m_grid->AddDefaultCell(column);
  return table->GetDefaultCell();
}

void SimpleTableRow::PadToColumns(UInt32 count) {
  SimpleTable* table = Table();
  if (m_grid == nullptr || table == nullptr) return;
  m_grid->PadToColumns(count);
  table->GetDefaultCell();
}

SimpleTableCell* SimpleTableRow::GetCell(UInt32 column) {
  SimpleTable* table = Table();
  if (table == nullptr || m_grid == nullptr) return nullptr;
  return table->GetOrCreateCell(column, m_grid->GetIndex());
}

// A null `before`, or a cell the grid has let go, reaches the grid as null, meaning no cell to
// stand before.
SimpleTableCell* SimpleTableRow::InsertCell(SimpleTableCell* before) {
  SimpleTable* table = Table();
  if (m_grid == nullptr || table == nullptr) return nullptr;
  TableGridCell* made = m_grid->InsertCell(before != nullptr ? before->Grid() : nullptr);
  // Must run before `made->m_link` is read, since the grid's new cell gets its element from this
  // synchronisation.
  table->SyncElements();
  return made != nullptr ? static_cast<SimpleTableCell*>(made->m_link) : nullptr;
}

// Turns the position among the children into the cell to insert before, because the grid knows
// cells and columns but not child positions. A mode other than the three handled leaves no
// follower.
SimpleTableCell* SimpleTableRow::InsertCell(Int32 mode, const void* reference, Int32 kind, double width) {
  SimpleTable* table = Table();
  if (m_grid == nullptr || table == nullptr) return nullptr;
  // The child the new cell will stand before.
  iContentElement* follower = nullptr;
  if (mode == kInsertBefore) {
    follower = const_cast<iContentElement*>(static_cast<const iContentElement*>(reference));
  } else if (mode == kInsertAfter) {
    auto* ref = const_cast<iContentElement*>(static_cast<const iContentElement*>(reference));
    follower = ref != nullptr ? ref->Next() : nullptr;
  } else if (mode == kInsertAtPosition) {
    const Int32 at = IndexForPosition(mode, reference, true, nullptr);
    follower = FirstChild();
    // Stops early when the children run out: with three children, index 2 ends at the third and
    // index 3 ends at null, which means no follower.
    for (Int32 i = 0; i < at && follower != nullptr; ++i) follower = follower->Next();
  }
  // A reference from another row counts as no follower, so that row's columns are never used to
  // place a cell in this one.
  if (follower != nullptr && follower->Parent() != this) follower = nullptr;
  SimpleTableCell* before = follower != nullptr && IsOfKind(follower->TypeMask(), TypeMask::kTableCell)
                                ? static_cast<SimpleTableCell*>(follower)
                                : nullptr;
  TableGridCell* made = m_grid->InsertCell(before != nullptr ? before->Grid() : nullptr, kind, width);
  table->SyncElements();
  return made != nullptr ? static_cast<SimpleTableCell*>(made->m_link) : nullptr;
}

// Leaves the grid entry alone here; the grid side of a removal sits in `RemoveAfter`, so both ways
// of removing a cell share it.
void SimpleTableRow::RemoveCell(SimpleTableCell* cell) {
  if (m_grid == nullptr || Table() == nullptr || cell == nullptr || cell->Grid() == nullptr) return;
  RemoveChild(cell);
}

void SimpleTableRow::RemoveAfter(iContentElement* child, iContentElement* previous) {
  if (child != nullptr && m_grid != nullptr && IsOfKind(child->TypeMask(), TypeMask::kTableCell)) {
    TableGridCell* cell = static_cast<SimpleTableCell*>(child)->Grid();
    // Only a cell whose grid row is this one is taken out of this grid row. This happens before
    // the base class unlinks the child.
    if (cell != nullptr && cell->RowElement() == m_grid) m_grid->RemoveCell(cell);
  }
  iContentNode::RemoveAfter(child, previous);
}

void SimpleTableRow::CopyLayoutFrom(const SimpleTableRow& other) {
  if (m_grid == nullptr || &other == this) return;
  m_grid->PadToColumns(other.NumCells());
  // The other row's border is that of its style (the table's default row
  // style when it has none of its own).
  const SimpleTableStyle* style = other.GetRowStyle();
  // The row's own style is made only when there are borders to take; otherwise a row without one
  // goes on following the table's default row style.
  if (style != nullptr && style->GetBorders() != nullptr) GetOrCreateRowStyle().CopyBordersFrom(*style);
}

SimpleTableCell* SimpleTableRow::FindCell(UInt32 column) const {
  const SimpleTable* table = Table();
  if (table == nullptr || m_grid == nullptr) return nullptr;
  return table->FindCell(column, m_grid->GetIndex());
}

// A row without its own style needs no change, as `GetRowStyle` asks the current table at each
// call.
void SimpleTableRow::RestyleUnder(SimpleTable* table) {
  if (m_style) m_style->SetParent(table != nullptr ? &table->DefaultRowStyle() : nullptr);
}

SimpleTableStyle& SimpleTableRow::GetOrCreateRowStyle() {
  if (!m_style) {
    m_style = std::make_unique<SimpleTableStyle>();
    // A style made while the row is outside a table starts without a parent; `RestyleUnder` can
    // attach it later.
    if (SimpleTable* table = Table()) m_style->SetParent(&table->DefaultRowStyle());
  }
  return *m_style;
}

// Never makes a style, unlike `GetOrCreateRowStyle`. The result is null for a row that has neither
// its own style nor a table.
const SimpleTableStyle* SimpleTableRow::GetRowStyle() const {
  if (m_style) return m_style.get();
  const SimpleTable* table = Table();
  return table != nullptr ? &table->DefaultRowStyle() : nullptr;
}

bool SimpleTableRow::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  switch (key) {
    case Key::Style:
      // The value is ignored: setting the property starts the row's own style afresh, making it if
      // needed, and `GetPropertySet` then hands out that same object for its settings.
      GetOrCreateRowStyle().Reset();
      return true;
    case Key::Height:
      SetHeight(UnitsToPoints(value.AsInt32()));
      return true;
    case Key::NumColumns: {
      // Counts past the grid's bound are refused by the grid.
      const double n = value.AsDouble();
      // Zero, negative and NaN counts fail this test and are accepted without effect.
      if (m_grid != nullptr && n > 0) {
        SimpleTable* table = Table();
        if (table == nullptr) return true;
        // The bound lies just under 2^63, so the cast cannot overflow; larger values become
        // `INT64_MAX` and fail the next check. Fractions are cut off: 3.7 pads to 3 columns.
        const Int64 count = n < 9.2e18 ? static_cast<Int64>(n) : INT64_MAX;
        // Has to precede the narrowing to `UInt32` below, where 4294967297 would turn into 1 and
        // pass as a small count.
        if (static_cast<UInt64>(count) > TableGrid::kMaxColumns)
          throw LayoutAssertException("(count <= kMaxColumns)", __LINE__, TableGrid::kRowSourcePath, "SetProperty",
                                      "column count out of range");
        m_grid->PadToColumns(static_cast<UInt32>(count));
        table->SyncElements();
      }
      return true;
    }
    case Key::RowFlags:
      SetRowFlags(value.AsUInt32Bits());
      return true;
    default:
      return iContentElement::SetProperty(key, value, index);
  }
}

// Merely asking for the style or the borders gives the row its own style, even if nothing is then
// set in it; `Serialize` leaves such an empty style out unless defaults are wanted.
iSettableProperties* SimpleTableRow::GetPropertySet(PropertyKey key, UInt32 index) {
  if (key == Key::Style) return &GetOrCreateRowStyle();
  if (key == Key::Borders) return &GetOrCreateRowStyle().MutableBorders();
  return iContentNode::GetPropertySet(key, index);
}

void SimpleTableRow::Serialize(iTreeSerializer& s, UInt32 flags) const {
  const bool all = (flags & SerializeFlags::kDefaults) != 0;
  const SimpleTable* table = Table();
  const UInt32 n = NumCells();
  // The count ends at the first free position, so a row with columns 0, 1 and 3 occupied writes 2.
  if (all || table == nullptr || n != table->NumColumns()) s.PutUInt32(static_cast<Int32>(Key::NumColumns), n);
  const Int32 h = PointsToUnits(GetHeight());
  const Int32 default_h = table != nullptr ? table->Grid().DefaultRowHeightUnits() : 0;
  // Both heights are compared as whole units, so differences in points too small to survive the
  // conversion do not cause a height to be written.
  if (all || h != default_h) s.PutInt32(static_cast<Int32>(Key::Height), h);
  if (all || GetRowFlags() != 0) s.PutUInt32(static_cast<Int32>(Key::RowFlags), GetRowFlags());
  if (m_style && m_style->HasAnySetting()) {
    s.BeginNode("Style", static_cast<Int32>(Key::Style));
    m_style->Serialize(s, flags);
    s.EndNode();
  } else if (all) {
    s.StartObject(static_cast<Int32>(Key::Style));
    s.EndObject();
  }
  SerializeNode(s, flags);
}

bool SimpleTableRow::CheckElement(ValidationMessages* errors) const {
  bool ok = true;
  if (m_grid == nullptr) {
    if (errors != nullptr) errors->Add("table row without a grid row");
    ok = false;
  }
  // The base check stands left of `&&` so that it runs, and reports its messages, even when the
  // grid check has already failed.
  return iContentNode::CheckElement(errors) && ok;
}

iContentElement* SimpleTableRow::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                          const void* reference) const {
  if (target != nullptr && IsOfKind(target->TypeMask(), TypeMask::kTable)) {
    SimpleTable* table = static_cast<SimpleTable*>(target);
    // A copy without children does not qualify even in the row's own table; it falls to the next
    // branch, which hands the flags on to `CopyCellInto`.
    if (table == Table() && m_grid != nullptr && (copy_flags & CopyFlags::kNoChildren) == 0) {
      // Within its own table the row is copied with its grid entries: the
      // copy takes the place the position gives, keeps the source's merges
      // (a copy next to a merge's last row extends it) and its height.
      const Int32 place = table->IndexForPosition(mode, reference, true, nullptr);
      // Clamps the place to a valid insertion index: in a table of 3 rows, -1 becomes 0 and 7
      // becomes 3, after the last row.
      const UInt32 at = place < 0 ? 0u : std::min<UInt32>(static_cast<UInt32>(place), table->NumRows());
      const UInt32 source = m_grid->GetIndex();
      SimpleTableRow* copy = table->CopyRow(source, at);
      // Only an own style is copied; without one, the copy follows the default row style just as
      // its source does.
      if (copy != nullptr && m_style) copy->GetOrCreateRowStyle().CopyFrom(*m_style);
      return copy;
    }
    if (m_grid != nullptr && m_grid->GetTable() != nullptr) {
      // Into another table: the copy stands where the position puts it,
      // with the source's horizontal merges, height and flags; its cells are
      // one row high and take the source cells' settings and content.
      const Int32 place = table->IndexForPosition(mode, reference, true, nullptr);
      const UInt32 at = place < 0 ? 0u : std::min<UInt32>(static_cast<UInt32>(place), table->NumRows());
      std::vector<std::pair<const TableGridCell*, TableGridCell*>> cells;
      // Fills `cells` with pairs of source and new grid cells, which the loop below uses to carry
      // settings and content across.
      TableGridRow* grid_row = table->Grid().CopyRowFrom(*m_grid->GetTable(), m_grid->GetIndex(), at, &cells);
      // Gives the new grid row and cells their elements; the links read below depend on it.
      table->SyncElements();
      auto* copy = static_cast<SimpleTableRow*>(grid_row->m_link);
      if (copy == nullptr) return nullptr;
      if (m_style) copy->GetOrCreateRowStyle().CopyFrom(*m_style);
      for (const auto& [from, to] : cells) {
        const auto* source_cell = static_cast<const SimpleTableCell*>(from->m_link);
        auto* target_cell = static_cast<SimpleTableCell*>(to->m_link);
        if (source_cell != nullptr && target_cell != nullptr) source_cell->CopyCellInto(*target_cell, copy_flags);
      }
      return copy;
    }
    // A row without a grid row: a new last row of one-column cells.
    SimpleTableRow* copy = table->AddRow();
    if (copy == nullptr) return nullptr;
    if (m_style) copy->GetOrCreateRowStyle().CopyFrom(*m_style);
    for (const iContentElement* e = ConstFirstChild(); e != nullptr; e = e->NextElement()) {
      if (!IsOfKind(e->TypeMask(), TypeMask::kTableCell)) continue;
      SimpleTableCell* cell = copy->AddCell();
      if (cell != nullptr) static_cast<const SimpleTableCell*>(e)->CopyCellInto(*cell, copy_flags);
    }
    return copy;
  }
  // Outside a table the row's cells become a group of boxes.
  if (target == nullptr) return nullptr;
  SimpleGroup* group = target->AddChild<SimpleGroup>(mode, reference);
  if (group != nullptr) CopyNodeProperties(this, group, copy_flags);
  return group;
}

iMutableElement* SimpleTableRow::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  // Asked before the context is tested, so a null element it supplies is returned even when there
  // is no context.
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  LaidOutRequest request;
  request.kind = kPoolElementGroup;
  request.previous = previous;
  request.source = this;
  request.first_child = const_cast<SimpleTableRow*>(this)->MutableFirstChild(context);
  return context->CreateLaidOut(request);
}

}  // namespace Layout
}  // namespace zel
