/*
 * Implements a table cell as a content box whose position, spans and border come from a linked
 * grid cell. Most queries climb from the cell to its row and table and then read the grid, while
 * merges and resizes are handed to the table, which keeps grid and elements in line. A cell
 * without a table or grid cell falls back to the plain box's own values, an empty result or no
 * action. Lengths pass through integer units of 0.025 point. Copying a cell goes in a fixed order:
 * settings and border, then its paragraph style, then the content, and last the style parents
 * inside that content.
 */
#include "Layout/FlowDocument/impl/SimpleTableCell.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/StartupTables.h"
#include "Layout/FlowDocument/iInheritableStyle.h"
#include "Layout/FlowDocument/impl/BoxFormatting.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/SimpleTableRow.h"
#include "Layout/Util/BoxAlignment.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kCellSource = "Layout/FlowDocument/impl/SimpleTableCell";

// Puts `to` in the place of `from` among the parents of the style.
void RepointParent(iTextStyle* style, const iInheritableStyle* from, iInheritableStyle* to) {
  // A style that is null or has no inheritable side is left alone, as is one that does not list
  // `from` among its parents.
  iInheritableStyle* own = style != nullptr ? style->AsInheritable() : nullptr;
  if (own == nullptr) return;
  const iInheritableStyle::Parents parents = own->GetParents();
  for (UInt32 i = 0; i < parents.count; ++i) {
    if (parents.data[i] != from) continue;
    // Whether `from` is the primary parent has to be read before it is removed, since afterwards
    // the style no longer lists it.
    const bool primary = own->GetPrimaryParent(0) == from;
    own->RemoveParent(from);
    // The index keeps the order of the parents: with A, `from`, B the match is at 1, and `to` goes
    // in at 1 between A and B.
    own->AddParent(to, primary ? 0 : 1, i);
    // Returning at once ends the use of the parent list read before the change; only the first
    // match is replaced.
    return;
  }
}

// Every paragraph and styled run under `root` whose style has `from` as a
// parent takes `to` there instead (iteratively: content may nest deeply).
void RepointContentStyles(iContentNode& root, const iInheritableStyle* from, iInheritableStyle* to) {
  // The walk starts from the children, so a style linked to `root` itself is not touched. Elements
  // come off the back of the vector, so they are not visited in document order, which does not
  // matter here because each is handled on its own.
  std::vector<iContentElement*> pending;
  for (iContentElement* e = root.FirstChild(); e != nullptr; e = e->Next()) pending.push_back(e);
  while (!pending.empty()) {
    iContentElement* e = pending.back();
    pending.pop_back();
    if (auto* paragraph = dynamic_cast<iParagraph*>(e)) {
      const StyleHandle& link = paragraph->ParagraphStyleLink();
      if (!link.IsEmpty()) RepointParent(link.manager->GetParagraphStyle(link.index), from, to);
    } else if (auto* run = dynamic_cast<iTextStyledElement*>(e)) {
      const StyleHandle& link = run->TextStyleLink();
      if (!link.IsEmpty()) RepointParent(link.manager->GetTextStyle(link.index), from, to);
    }
    // Done for paragraphs and runs too, not only for other elements, so content nested inside them
    // is also reached.
    if (iContentNode* node = e->AsNode())
      for (iContentElement* c = node->FirstChild(); c != nullptr; c = c->Next()) pending.push_back(c);
  }
}
}  // namespace

// A new cell grows with its content unless told otherwise.
constexpr UInt8 kCellVerticalScalability = 9;

// The link runs both ways: the element holds the grid cell and the grid cell points back at the
// element. Making a second element for the same grid cell moves the back pointer to the new one.
SimpleTableCell::SimpleTableCell(iContentNodeBase* container, TableGridCell* grid)
    : SimpleBox(container, kCellVerticalScalability), m_grid(grid) {
  if (m_grid != nullptr) m_grid->m_link = this;
}

SimpleTableCell::~SimpleTableCell() {
  // The back pointer is cleared only while it still names this element; if another element has
  // taken over the grid cell, its link must survive this destructor.
  if (m_grid != nullptr && m_grid->m_link == this) m_grid->m_link = nullptr;
}

SimpleTableRow* SimpleTableCell::Row() const {
  iContentNodeBase* parent = Parent();
  if (parent == nullptr) return nullptr;
  iContentNode* node = static_cast<iContentNode*>(parent);
  // The kind is checked before the downcast, so a cell under some other kind of node gets null
  // instead of a wrongly typed row. Table() relies on that null.
  return IsOfKind(node->TypeMask(), TypeMask::kTableRow) ? static_cast<SimpleTableRow*>(node) : nullptr;
}

SimpleTable* SimpleTableCell::Table() const {
  SimpleTableRow* row = Row();
  return row != nullptr ? row->Table() : nullptr;
}

// Asks through the grid row rather than the element tree, so the answer does not depend on the
// cell having a parent element.
bool SimpleTableCell::IsDefaultCell() const {
  if (m_grid == nullptr || m_grid->RowElement() == nullptr) return false;
  const TableGrid* grid = m_grid->RowElement()->GetTable();
  return grid != nullptr && grid->IsDefaultCell(m_grid);
}

// Gives a default-constructed range for a cell off the grid, for the default cell, and for a cell
// that the grid entry at its origin no longer names. Callers such as the span getters need no
// checks of their own.
TableRange2D SimpleTableCell::GetRange2D() const {
  if (m_grid == nullptr || m_grid->RowElement() == nullptr || IsDefaultCell()) return TableRange2D{};
  const TableGrid* grid = m_grid->RowElement()->GetTable();
  if (grid == nullptr) return TableRange2D{};
  // A negative position turns into a huge unsigned number, for example -1 into 4294967295, so the
  // bounds test that follows rejects it as well.
  const UInt32 x = static_cast<UInt32>(m_grid->GetX()), y = static_cast<UInt32>(m_grid->GetY());
  if (x >= grid->NumCols() || y >= grid->NumGridRows() || grid->At(x, y).m_cell != m_grid) return TableRange2D{};
  return grid->GetRange2D(m_grid);
}

UInt32 SimpleTableCell::HorizontalSpan() const { return GetRange2D().x.size; }
UInt32 SimpleTableCell::VerticalSpan() const { return GetRange2D().y.size; }

// Builds the text from prefix, kind, position and spans. With an empty prefix, a plain cell at
// column 2, row 1 gives <<TD::[2,1]>>, and one that is two columns wide gets {cs:2,rs:1} appended.
std::string SimpleTableCell::GetDumpLabel(const std::string& prefix) const {
  bool header = false;
  if (const SimpleTable* table = Table()) {
    const SimpleTableRow* row = GetY() >= 0 ? table->GetRow(static_cast<UInt32>(GetY())) : nullptr;
    // Either source makes a header cell: the flag on its row, or standing in column 0 of a table
    // whose header column is on.
    header = (row != nullptr && row->HasRowFlag(SimpleTableRow::kHeaderFlag)) || (GetX() == 0 && table->GetHeaderColumn());
  }
  std::string label = "<<" + prefix + (header ? "TH" : "TD") + "::[" + std::to_string(GetX()) + "," +
                      std::to_string(GetY()) + "]>>";
  const TableRange2D r = GetRange2D();
  if (r.x.size != 1 || r.y.size != 1)
    label += "{cs:" + std::to_string(r.x.size) + ",rs:" + std::to_string(r.y.size) + "}";
  return label;
}

ColumnWidthRecord SimpleTableCell::GetPreferredWidth() const {
  if (m_grid == nullptr || m_grid->RowElement() == nullptr) return {};
  const TableGrid* grid = m_grid->RowElement()->GetTable();
  return grid != nullptr ? grid->PreferredWidthOf(m_grid) : ColumnWidthRecord{};
}

void SimpleTableCell::SetPreferredWidth(Int32 kind, double width) {
  SimpleTable* table = Table();
  if (table == nullptr || m_grid == nullptr || IsDefaultCell()) return;
  // The grid is also told whether the cell spans more than one column, because such a width does
  // not belong to a single column.
  table->Grid().RegisterCellWidth(m_grid, GetRange2D().x.size > 1, kind, width);
}

// Merges over the smallest rectangle that holds both cells, which may take in cells lying between
// them. The table's own checks decide whether the merge happens; false comes back early for cells
// of different tables and for default cells.
bool SimpleTableCell::MergeWithCell(const SimpleTableCell& other) {
  SimpleTable* table = Table();
  if (table == nullptr || other.Table() != table || IsDefaultCell() || other.IsDefaultCell()) return false;
  const TableRange2D a = GetRange2D(), b = other.GetRange2D();
  const auto cover = [](const TableRange& p, const TableRange& q) {
    // For index 1, size 2 and index 4, size 1 the cover starts at 1 and ends at max(3, 5) = 5, so
    // its size is 4. The ends are added in 64 bits so that they cannot wrap, and the size is
    // capped to fit 32 bits.
    const UInt64 first = std::min(p.index, q.index);
    const UInt64 end = std::max(UInt64{p.index} + p.size, UInt64{q.index} + q.size);
    return TableRange{static_cast<UInt32>(first), static_cast<UInt32>(std::min<UInt64>(end - first, 0xFFFFFFFFu))};
  };
  return table->MergeCells(this, TableRange2D{cover(a.x, b.x), cover(a.y, b.y)});
}

bool SimpleTableCell::MergeWithRange(const TableRange2D& range) {
  SimpleTable* table = Table();
  return table != nullptr && !IsDefaultCell() && table->MergeCells(this, range);
}

void SimpleTableCell::SetRange(const TableRange2D& range) {
  SimpleTable* table = Table();
  if (table != nullptr && !IsDefaultCell()) table->SetRange(this, range);
}

void SimpleTableCell::FinalizeVMerge() {
  SimpleTable* table = Table();
  if (table == nullptr || m_grid == nullptr || IsDefaultCell()) return;
  table->Grid().FinalizeVMergedCell(m_grid);
}

SimpleTableRow* SimpleTableCell::GetRowElement() const {
  const SimpleTable* table = Table();
  // The row is looked up by the cell's grid row number, whereas Row() goes by the parent in the
  // element tree.
  return table != nullptr && GetY() >= 0 ? table->GetRow(static_cast<UInt32>(GetY())) : nullptr;
}

double SimpleTableCell::GetWidth() const {
  const SimpleTable* table = Table();
  if (table == nullptr) return SimpleBox::GetWidth();
  if (!IsDefaultCell()) {
    const ColumnWidthRecord preferred = GetPreferredWidth();
    // Only a record of kind 2 holds points that can be returned directly; every other kind falls
    // through to the table's default column width.
    if (preferred.kind == 2) return preferred.value;
  }
  return table->GetDefaultColumnWidth();
}

// Works out the height in units from the grid's rows, not from the box. Outside a table the box's
// own height is converted instead.
Int64 SimpleTableCell::HeightUnits() const {
  const SimpleTable* table = Table();
  if (table == nullptr) return PointsToUnits(SimpleBox::GetHeight());
  const TableGrid& grid = table->Grid();
  const std::vector<Int32>& heights = grid.RowHeightsUnits();
  const auto row_height = [&](UInt32 r) -> Int64 {
    // A row without an entry and a row with a negative entry both take the default height; an
    // entry of 0 is a real height and is kept.
    const Int32 v = r < heights.size() ? heights[r] : -1;
    return v >= 0 ? v : grid.DefaultRowHeightUnits();
  };
  if (IsDefaultCell()) return grid.DefaultRowHeightUnits();
  if (GetX() < 0 || GetY() < 0) return 0;
  const UInt32 x = static_cast<UInt32>(GetX()), y = static_cast<UInt32>(GetY());
  // Without a grid entry at this position there is no merge status to read, so the height of the
  // row alone is used.
  if (x >= grid.NumCols() || y >= grid.NumGridRows()) return row_height(y);
  const UInt32 status = grid.At(x, y).m_status;
  if ((status & eVMerged) == 0) return row_height(y);
  // A position inside a vertical merge but below its start adds nothing, because the starting cell
  // already counts the whole merge.
  if ((status & eVStart) == 0) return 0;
  // From the first row down to the one that ends the merge, or the last row.
  Int64 sum = 0;
  const UInt32 rows = std::min(grid.NumRows(), grid.NumGridRows());
  for (UInt32 r = y; r < rows; ++r) {
    // With stored heights 400, -1 and 200 and a default of 300, a merge over the three rows adds
    // up to 900 units, which GetHeight reports as 22.5 points.
    sum += row_height(r);
    if ((grid.At(x, r).m_status & eVEnd) != 0) break;
  }
  return sum;
}

double SimpleTableCell::GetHeight() const { return static_cast<double>(HeightUnits()) * 0.025; }

// Inside a table this changes the width of the whole column, and with it every cell standing
// there. A cell over several columns changes only the one it starts in. A column without a width
// record is left alone.
iBox& SimpleTableCell::SetWidth(double points) {
  SimpleTable* table = Table();
  if (table == nullptr || IsDefaultCell() || GetX() < 0) return SimpleBox::SetWidth(points);
  const UInt32 column = static_cast<UInt32>(GetX());
  // The grid keeps one width record per column; a cell stands in one.
  if (column < table->Grid().ColumnWidths().size())
    table->SetColumnWidth(column, ColumnWidthRecord{2, PointsToUnits(points) * 0.025});
  return *this;
}

iBox& SimpleTableCell::SetHeight(double points) {
  SimpleTable* table = Table();
  if (table == nullptr || IsDefaultCell() || GetY() < 0) return SimpleBox::SetHeight(points);
  // The height belongs to the whole row the cell starts in. For a vertically merged cell,
  // GetHeight still adds the rows below to the value set here.
  table->Grid().SetRowHeightUnits(static_cast<UInt32>(GetY()), PointsToUnits(points));
  return *this;
}

iBoxBorder* SimpleTableCell::Border() { return m_grid != nullptr ? m_grid->m_border.get() : nullptr; }

const iBoxBorder* SimpleTableCell::ConstBorder() const {
  return m_grid != nullptr ? m_grid->ReadBorder() : nullptr;
}

iElementBorders& SimpleTableCell::SetBorder(const iBoxBorder* source) {
  // A null source leaves the border as it is and does not create one.
  if (source != nullptr) EditBorder(source);
  return *this;
}

iBoxBorder& SimpleTableCell::EditBorder(const iBoxBorder* source) {
  // A cell off the grid keeps a border of its own so that writes still land.
  if (m_grid == nullptr) return OptionalElementBorders::EditBorder(source);
  // The border is made in the grid cell when there is none, so calling this with a null source is
  // the way to get one to write to. The address test below keeps a border from being copied onto
  // itself.
  FrugalBoxBorder& border = m_grid->EnsureBorder();
  if (source != nullptr && source != &border) border.CopyFrom(*source);
  return border;
}

bool SimpleTableCell::HiddenSides::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  // The four side keys must stay consecutive, from Left to Down: the distance from Left is used as
  // the side number 0 to 3, and Serialize writes them by the same arithmetic.
  if (key < Key::Left || key > Key::Down) return false;
  m_cell.SetSideHidden(static_cast<UInt8>(key - Key::Left), value.AsBool());
  return true;
}

bool SimpleTableCell::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  switch (key) {
    case Key::HorizontalSpan:
    case Key::VerticalSpan: {
      SimpleTable* table = Table();
      // Without a table there is nothing to resize, but the key still counts as handled and does
      // not reach the box.
      if (table == nullptr) return true;
      const double number = value.tag == PropertyValue::kNumber ? value.AsDouble() : 0.0;
      // The fraction is cut off, so 2.7 becomes 2. Values that are not finite or would not fit 64
      // bits become -1, and values that are not numbers become 0; the table refuses both, as spans
      // start at 1. The limit is tested before the cast because an out-of-range conversion is
      // undefined.
      const Int64 span = std::isfinite(number) && std::fabs(number) < 9.2e18 ? static_cast<Int64>(number) : -1;
      // The span not named by the key keeps its present value: a cell of 2 columns by 3 rows given
      // a horizontal span of 4 is resized to 4 by 3.
      const Int64 h = key == Key::HorizontalSpan ? span : static_cast<Int64>(HorizontalSpan());
      const Int64 v = key == Key::VerticalSpan ? span : static_cast<Int64>(VerticalSpan());
      table->SetRange(this, h, v);
      return true;
    }
    case Key::Clipping:
      SetClipping(value.AsBool());
      return true;
    case Key::IsSpacer:
      SetSpacer(value.AsBool());
      return true;
    case Key::NoWrap:
      SetNoWrap(value.AsBool());
      return true;
    case Key::TextDirection:
      SetTextDirection(value.AsInt32());
      return true;
    case Key::Row:
    case Key::Column:
      // The grid keeps a cell's origin; reading a serialized cell back does
      // not move it.
      return true;
    default:
      return SimpleBox::SetProperty(key, value, index);
  }
}

iSettableProperties* SimpleTableCell::GetPropertySet(PropertyKey key, UInt32 index) {
  if (key == Key::BorderHidden) return &m_hidden_sides;
  // Asking for the border set creates the grid cell's border when it has none, even if no property
  // is written to it afterwards.
  if (key == Key::Borders) return &EditBorder(nullptr);
  return SimpleBox::GetPropertySet(key, index);
}

void SimpleTableCell::Serialize(iTreeSerializer& s, UInt32 flags) const {
  const bool all = (flags & SerializeFlags::kDefaults) != 0;
  // Row and column are written in either mode, although SetProperty accepts them without moving
  // the cell. The other settings below are written only when they differ from their default,
  // unless the complete mode is asked for.
  s.PutInt32(static_cast<Int32>(Key::Row), GetY());
  s.PutInt32(static_cast<Int32>(Key::Column), GetX());
  const TableRange2D r = GetRange2D();
  if (all || r.x.size != 1) s.PutUInt32(static_cast<Int32>(Key::HorizontalSpan), r.x.size);
  if (all || r.y.size != 1) s.PutUInt32(static_cast<Int32>(Key::VerticalSpan), r.y.size);
  if (all || IsSpacer()) s.PutBool(static_cast<Int32>(Key::IsSpacer), IsSpacer());
  if (all || !m_clipping) s.PutBool(static_cast<Int32>(Key::Clipping), m_clipping);
  if (all || m_no_wrap) s.PutBool(static_cast<Int32>(Key::NoWrap), m_no_wrap);
  if (all || m_text_direction != 2) s.PutInt32(static_cast<Int32>(Key::TextDirection), m_text_direction);
  // One hidden side is enough to write all four, so the object is either complete or absent.
  if (all || IsSideHidden(0) || IsSideHidden(1) || IsSideHidden(2) || IsSideHidden(3)) {
    s.StartObject(static_cast<Int32>(Key::BorderHidden));
    for (UInt8 side = 0; side < 4; ++side) s.PutBool(static_cast<Int32>(Key::Left) + side, IsSideHidden(side));
    s.EndObject();
  }
  SimpleBox::Serialize(s, flags);
}

void SimpleTableCell::Dump(iTreeSerializer& s) const {
  NestingGuard guard("Dump");
  s.StartObject(StringRef());
  s.PutText("Type", StringRef("TableCell"));
  const TableRange2D r = GetRange2D();
  s.StartArray("CellRange");
  // The order is column, row, columns wide, rows high: 2, 1, 3, 1 stands for a cell at column 2,
  // row 1 that is three columns wide.
  for (UInt32 v : {r.x.index, r.y.index, r.x.size, r.y.size}) s.PutInt32(StringRef(), static_cast<Int32>(v));
  s.EndArray();
  s.StartArray("Children");
  for (const iContentElement* e = ConstFirstChild(); e != nullptr; e = e->NextElement()) e->Dump(s);
  s.EndArray();
  s.EndObject();
}

bool SimpleTableCell::CheckElement(ValidationMessages* errors) const {
  bool ok = true;
  if (m_grid == nullptr) {
    if (errors != nullptr) errors->Add("table cell without a grid cell");
    ok = false;
  }
  // The base check stands first in the expression so that it runs, and adds its messages, even
  // when the grid cell is missing.
  return iContentNode::CheckElement(errors) && ok;
}

// The side only picks an axis: left and right both give the column range, up and down both give
// the row range.
TableRange SimpleTableCell::SpanAlong(UInt8 side) const {
  const TableRange2D range = GetRange2D();
  return Direction(side).SelectOnAxis(range.x, range.y);
}

// Finds the position just across the given side. True promises only that the coordinates are not
// negative; whether they lie within the table is left to the callers.
bool SimpleTableCell::NeighbourPosition(UInt8 side, UInt32& x, UInt32& y) const {
  SimpleTable* table = Table();
  if (table == nullptr || m_grid == nullptr || GetX() < 0 || GetY() < 0) return false;
  const TableRange2D range = GetRange2D();
  // A span end past the largest position stays there: no cell lies beyond.
  const auto span_end = [](Int32 start, UInt32 count) {
    // Gives the first position after the span: start 2 with 3 columns ends at 5. A count of 0 is
    // taken as 1, so the position beyond is never the cell's own start.
    return static_cast<Int32>(std::min<Int64>(INT32_MAX, Int64{start} + std::max<UInt32>(1, count)));
  };
  const Int32 columns_end = span_end(GetX(), range.x.size);
  const GridPosition at = NeighbourCellPosition(GridPosition{GetX(), GetY()}, span_end(GetY(), range.y.size),
                                                columns_end, columns_end, table->IsRightToLeft(), side);
  if (at.column < 0 || at.row < 0) return false;
  x = static_cast<UInt32>(at.column);
  y = static_cast<UInt32>(at.row);
  return true;
}

// Returns the neighbour only when it spans the whole shared edge. It may create the cell it looks
// at, unlike Neighbours, which only finds existing ones.
SimpleTableCell* SimpleTableCell::CoveringNeighbour(UInt8 side) {
  UInt32 x = 0, y = 0;
  if (!NeighbourPosition(side, x, y)) return nullptr;
  SimpleTableCell* other = Table()->GetOrCreateCell(x, y);
  if (other == nullptr) return nullptr;
  // Flipping the lowest bit of the side turns to the other axis, so for a left or right neighbour
  // the row ranges are compared.
  const TableRange theirs = other->SpanAlong(side ^ 1), mine = SpanAlong(side ^ 1);
  // With own rows 1 and 2, a neighbour starting at row 0 with 4 rows covers them, since 0 <= 1 and
  // 4 >= 3. One with row 1 alone does not, since 2 < 3.
  const bool covers = theirs.index <= mine.index &&
                      UInt64{theirs.index} + theirs.size >= UInt64{mine.index} + mine.size;
  return covers ? other : nullptr;
}

// Lists the cells along one side in grid order, walking down the rows for left and right and
// across the columns for up and down.
std::vector<SimpleTableCell*> SimpleTableCell::Neighbours(UInt8 side) {
  std::vector<SimpleTableCell*> cells;
  UInt32 x = 0, y = 0;
  if (!NeighbourPosition(side, x, y)) return cells;
  SimpleTable* table = Table();
  const TableRange along = SpanAlong(side ^ 1);
  const UInt64 end = UInt64{along.index} + along.size;
  const bool rows = Direction(side).SelectOnAxis(true, false);
  // Positions past the grid hold nothing; the walk stops there.
  const UInt64 limit = rows ? table->NumRows() : table->NumColumns();
  for (UInt64 at = rows ? y : x; at < end && at < limit; ++at) {
    SimpleTableCell* cell = rows ? table->FindCell(x, static_cast<UInt32>(at)) : table->FindCell(static_cast<UInt32>(at), y);
    // A merged neighbour turns up at consecutive positions, so comparing with the last one added
    // is enough to list it once.
    if (cell != nullptr && (cells.empty() || cells.back() != cell)) cells.push_back(cell);
  }
  return cells;
}

void SimpleTableCell::MergeWithNeighbour(UInt8 side) {
  SimpleTable* table = Table();
  const DirectionStep step = DirectionVector(side);
  const Int64 column = Int64{GetX()} + step.dx, row = Int64{GetY()} + step.dy;
  SimpleTableCell* other = nullptr;
  if (table != nullptr && GetX() >= 0 && GetY() >= 0 && column >= 0 && row >= 0)
    other = table->GetOrCreateCell(static_cast<UInt32>(column), static_cast<UInt32>(row));
  if (other == nullptr)
    throw LayoutAssertException("other", __LINE__, kCellSource, "MergeWithNeighbour",
                                "Invalid cell merge: target is outside the table");
  const UInt8 along = Direction(side).SelectOnAxis<UInt8>(kDown, kRight);
  const TableRange theirs = other->SpanAlong(along), mine = SpanAlong(along);
  if (theirs.index != mine.index || theirs.size != mine.size)
    throw LayoutAssertException("range.Index() == other_range.Index() && range.Size() == other_range.Size()", __LINE__,
                                kCellSource, "MergeWithNeighbour", "Invalid cell merge: target has a different size");
  throw LayoutAssertException("(!\"Not implemented! Control flow should not come here\")", __LINE__, kCellSource,
                              "MergeWithNeighbour", "!\"Not implemented! Control flow should not come here\"");
}

void SimpleTableCell::CopyCellFormat(const SimpleTableCell& other) {
  // Copying a cell onto itself would read and write the same border and settings, so it ends here.
  if (&other == this) return;
  CopyBoxFormatting(*this, other);
  if (const iBoxBorder* border = other.ConstBorder())
    for (UInt8 side = 0; side < 4; ++side) EnsureBorder().CopySideFrom(side, border->GetSide(side));
  if (SimpleTable* table = Table()) {
    // Between two tables the source table's paragraph style is copied as well, and it lands on the
    // whole target table, not just this cell. Within one table both cells already share it.
    const SimpleTable* source = other.Table();
    if (source != nullptr && source != table)
      if (const iParagraphStyle* style = source->ChildParagraphStyle()) table->SetParagraphStyle(*style);
  }
  SetSpacer(other.IsSpacer());
  m_clipping = other.m_clipping;
  m_text_direction = other.m_text_direction;
}

void SimpleTableCell::CopyCellInto(SimpleTableCell& target, UInt32 copy_flags) const {
  target.SetFlagsWord(Flags());
  // A source without a border leaves whatever border the target has.
  if (const iBoxBorder* border = ConstBorder()) target.EditBorder(border);
  for (UInt8 side = 0; side < 4; ++side) target.SetSideHidden(side, IsSideHidden(side));
  target.SetSpacer(IsSpacer());
  target.SetVerticalGravity(GetVerticalGravity());
  target.SetHorizontalGravity(GetHorizontalGravity());
  target.SetVerticalJustification(GetVerticalJustification());
  target.SetHorizontalJustification(GetHorizontalJustification());
  for (UInt8 side : {3, 1, 0, 2}) target.SetInnerPadding(side, GetInnerPadding(side));
  target.m_clipping = m_clipping;
  target.m_no_wrap = m_no_wrap;
  target.m_text_direction = m_text_direction;
  // The cell's own paragraph style goes with it, before the content, so
  // that what the copy makes inside it starts from that style.
  const StyleHandle& own = ChildParagraphStyleLink();
  // Stays null when the cell has no paragraph style of its own; then no style is made for the
  // target and no parents are changed afterwards.
  iParagraphStyle* style = own.IsEmpty() ? nullptr : own.manager->GetParagraphStyle(own.index);
  iParagraphStyle* copy = nullptr;
  if (style != nullptr) {
    const StyleHandle made = target.EditChildParagraphStyle();
    if (!made.IsEmpty()) copy = made.manager->GetParagraphStyle(made.index);
    // The copy is skipped when no style could be made for the target, or when both cells turn out
    // to use the same style object.
    if (copy != nullptr && copy != style) copy->CopyFrom(*style);
  }
  // This has to come before the parents are changed, because that step walks the children the
  // target has by then.
  CopyNodeProperties(this, &target, copy_flags);
  // Copied content that inherited from this cell's style inherits from the
  // copy's, never from a style of the source (which may go first).
  if (style != nullptr && copy != nullptr && copy != style && style->AsInheritable() != nullptr)
    RepointContentStyles(target, style->AsInheritable(), copy->AsInheritable());
}

iTransformation& SimpleTableCell::GetOrCreateTransformation() {
  // A fresh scratch record per call: nothing written to it is kept.
  static thread_local std::optional<SimpleTransformation> scratch;
  // One record per thread serves all cells. Each call destroys the previous record and builds a
  // new one in the same storage, so a returned reference must be used up before the next call on
  // that thread.
  scratch.emplace(Allocator());
  return *scratch;
}

iContentElement* SimpleTableCell::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                           const void* reference) const {
  return SimpleBox::CopyInto(target, copy_flags, mode, reference);
}

iMutableElement* SimpleTableCell::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  return SimpleBox::CreateMutable(previous, context);
}

}  // namespace Layout
}  // namespace zel
