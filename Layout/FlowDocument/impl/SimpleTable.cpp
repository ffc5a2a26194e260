/*
 * Keeps a table's element tree in step with a TableGrid, which holds the rows, cells and merges.
 * Structural edits change the grid first, then SyncElements makes the elements that are lacking,
 * relinks the chains in grid order and destroys elements whose grid object has gone. A grid object
 * finds its element through m_link, and an element finds its grid object through Grid(). Moves and
 * removals that start from the element side are carried back to the grid by MoveChild, TakeOverRow
 * and RemoveAfter. Styles, properties, serialization, copying and creation of the laid-out form
 * read this same pair of structures.
 */
#include "Layout/FlowDocument/impl/SimpleTable.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_set>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/MutableTable.h"
#include "Layout/FlowDocument/impl/TableBorders.h"
#include "Layout/FlowDocument/impl/TableSupport.h"

namespace zel {
namespace Layout {

namespace {

// An element made from the document's allocator under `container` without
// inserting it anywhere (the table links its chains itself).
template <class T, class... Args>
T* MakeUnlinked(iContentNodeBase* container, Args&&... args) {
  // Memory comes from the owner's allocator, so the container needs an owner. The element is not
  // in a chain yet, and the caller must link it or destroy it.
  BasicAllocator& allocator = container->Owner()->GetAllocator();
  void* memory = allocator.Allocate(sizeof(T));
  if (memory == nullptr) throw std::bad_alloc();
  T* element;
  try {
    element = new (memory) T(container, static_cast<Args&&>(args)...);
  } catch (...) {
    // Placement new does not give back the raw block when the constructor throws, so it is freed
    // here before the exception goes on.
    allocator.Free(memory);
    throw;
  }
  iContentElement* as_element = element;
  // The iContentElement base need not lie at the start of T. The distance is stored so the start
  // of the block can be found again from an element pointer. With the base 16 bytes into the
  // block, the offset is 16.
  as_element->SetAllocationOffset(
      static_cast<Int16>(reinterpret_cast<Byte*>(as_element) - static_cast<Byte*>(memory)));
  return element;
}

// Overwrites the Next link of each element in the chain: a, b, c becomes a to b to c to null. The
// final null matters because a reused element may still point at a neighbour from its old chain.
// Parents are left to the caller.
void LinkChain(const std::vector<iContentElement*>& chain) {
  for (size_t i = 0; i < chain.size(); ++i) chain[i]->SetNext(i + 1 < chain.size() ? chain[i + 1] : nullptr);
}

// The table stores widths as records, while parsing and writing use specs. These two carry the
// kind and value across unchanged.
WidthSpec ToSpec(const ColumnWidthRecord& r) { return WidthSpec{r.kind, r.value}; }
ColumnWidthRecord ToRecord(const WidthSpec& s) { return ColumnWidthRecord{s.kind, s.value}; }

}  // namespace

SimpleTable::SimpleTable(iContentNodeBase* container) : iContentNode(container), m_grid(std::make_unique<TableGrid>()) {
  // Tables are numbered per document, from 0.
  iResourceProvider* owner = Owner();
  // Without an owner the number is 0, the same as the first table of a document gets.
  m_number = owner != nullptr ? owner->NextTableNumber() : 0;
  // CopyInto has to set this link again in the copy, so that the copy's default row style hangs
  // under its own table style.
  m_default_row_style.SetParent(&m_table_style);
  // The paragraph style the cells' content starts from.
  EditChildParagraphStyle();
}

// The default cell and its row are in no chain, so the table destroys them itself. The cell goes
// first because it was made with the row as its container.
SimpleTable::~SimpleTable() {
  iResourceProvider* owner = Owner();
  if (owner != nullptr) {
    if (m_default_cell_element != nullptr) DestroyElement(*owner, m_default_cell_element);
    if (m_default_row_element != nullptr) DestroyElement(*owner, m_default_row_element);
  }
  if (owner != nullptr) owner->BumpChangeCounter();
}

std::string SimpleTable::GetMarkerText() const { return "<<Table::" + std::to_string(m_number) + ">>"; }

// ---------------------------------------------------------------------------
// Keeping the elements in line with the grid

SimpleTableRow* SimpleTable::ElementFor(TableGridRow* row) {
  // Returns the element already linked to the grid row, or makes one. Reusing it lets a row keep
  // its identity and style through any number of syncs.
  if (row == nullptr) return nullptr;
  if (row->m_link != nullptr) return static_cast<SimpleTableRow*>(row->m_link);
  SimpleTableRow* made = MakeUnlinked<SimpleTableRow>(this, row);
  // m_fresh is set while SyncElements runs. Listing the new element there lets a failure later in
  // the same pass destroy it.
  if (m_fresh != nullptr) m_fresh->push_back(made);
  return made;
}

SimpleTableCell* SimpleTable::ElementFor(TableGridCell* cell) {
  if (cell == nullptr) return nullptr;
  if (cell->m_link != nullptr) return static_cast<SimpleTableCell*>(cell->m_link);
  // The row's element is made before the cell's, so the row also comes earlier in m_fresh. The
  // cleanup in SyncElements relies on that order. A cell without a grid row takes the table as its
  // container.
  SimpleTableRow* row = cell->RowElement() != nullptr ? ElementFor(cell->RowElement()) : nullptr;
  SimpleTableCell* made = MakeUnlinked<SimpleTableCell>(row != nullptr ? static_cast<iContentNodeBase*>(row) : this, cell);
  // Listed before it is filled, so a failure in FillNewCell must take the entry off again.
  // Otherwise SyncElements would destroy the same cell a second time.
  if (m_fresh != nullptr) m_fresh->push_back(made);
  try {
    FillNewCell(*made, *cell);
  } catch (...) {
    // The content copy failed (too deep, no memory): the cell goes, its grid
    // cell is left without an element.
    if (m_fresh != nullptr) m_fresh->pop_back();
    DestroyElement(*Owner(), made);
    throw;
  }
  return made;
}

void SimpleTable::FillNewCell(SimpleTableCell& element, TableGridCell& grid) {
  // Fills a new cell element from what the grid left for it: a source cell to copy, or a list of
  // texts.
  if (grid.m_copy_of != nullptr) {
    // A copy of another cell: its settings and content, or, for a cell split
    // off a merge, its settings and one empty group.
    const SimpleTableCell* source = static_cast<const SimpleTableCell*>(grid.m_copy_of);
    const bool settings_only = grid.m_copy_settings_only;
    // The request is cleared before the copy runs, so the pointer to the source element is used
    // once and does not linger in the grid cell.
    grid.m_copy_of = nullptr;
    grid.m_copy_settings_only = false;
    source->CopyCellInto(element, settings_only ? CopyFlags::kNoChildren : 0);
    if (settings_only) element.AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(-1));
    return;
  }
  for (const std::string& text : grid.m_content) {
    // An empty text makes no paragraph: the texts "a", "" and "b" give two paragraphs, and a list
    // of empty texts leaves the cell without content.
    if (text.empty()) continue;
    SimpleParagraph* p = AddParagraph(element, kInsertAtPosition, PositionRef(-1));
    if (p != nullptr) p->AppendText(StringRef(text.data(), static_cast<UInt32>(text.size())));
  }
}

// Gives a newly added grid cell its element. The short way appends one element; other cases go
// through a full sync.
SimpleTableCell* SimpleTable::SyncAfterCellAdd(SimpleTableRow* row, TableGridCell* added) {
  if (added == nullptr) return nullptr;
  TableGridRow* grid_row = row->Grid();
  const auto& cells = grid_row->Cells();
  // The short way holds when the cell has no element yet, stands last in its row and copies no
  // other cell. A cell put in the middle would need the row's chain relinked, which appending
  // cannot do.
  if (added->m_link == nullptr && !cells.empty() && cells.back().get() == added && added->m_copy_of == nullptr) {
    SimpleTableCell* made = MakeUnlinked<SimpleTableCell>(row, added);
    FillNewCell(*made, *added);
    row->AppendChild(made);
    return made;
  }
  SyncElements();
  return static_cast<SimpleTableCell*>(added->m_link);
}

void SimpleTable::SyncElements() {
  // Elements made by this pass; when a later step fails they are destroyed
  // again, so the chains stay as they were and nothing is left unowned.
  std::vector<iContentElement*> fresh;
  // m_fresh points at a local vector, so it is reset on both ways out, before the vector is
  // destroyed.
  m_fresh = &fresh;
  try {
    SyncChains();
  } catch (...) {
    m_fresh = nullptr;
    // Cells were made after their rows: the reverse order destroys them
    // first. No chain holds any of them yet.
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) DestroyElement(*Owner(), *it);
    throw;
  }
  m_fresh = nullptr;
}

// Works in three stages: sort out what the chains hold now, make the elements the grid needs, then
// relink. The first two may throw and leave the chains untouched.
void SimpleTable::SyncChains() {
  iResourceProvider* owner = Owner();
  // What the chains hold now; elements of grid objects that went are
  // orphans.
  std::vector<iContentElement*> others;
  std::vector<SimpleTableRow*> orphan_rows;
  std::vector<SimpleTableCell*> orphan_cells;
  for (iContentElement* e = FirstChild(); e != nullptr; e = e->Next()) {
    // Children that are not rows keep their order among themselves, but end up behind the rows in
    // the new chain.
    if (!IsOfKind(e->TypeMask(), TypeMask::kTableRow)) {
      others.push_back(e);
      continue;
    }
    SimpleTableRow* row = static_cast<SimpleTableRow*>(e);
    // A null Grid() marks an element whose grid object no longer exists. The row's cells are still
    // looked through below, since a live row can hold orphan cells and an orphan row can hold live
    // ones.
    if (row->Grid() == nullptr) orphan_rows.push_back(row);
    for (iContentElement* c = row->FirstChild(); c != nullptr; c = c->Next()) {
      if (IsOfKind(c->TypeMask(), TypeMask::kTableCell) && static_cast<SimpleTableCell*>(c)->Grid() == nullptr)
        orphan_cells.push_back(static_cast<SimpleTableCell*>(c));
    }
  }
  // New chains in the grid's order: the rows, the rows detached by
  // templates (kept as children, not laid out), then other children. Every
  // element is made first; the chains change only once nothing can fail.
  struct RowPlan {
    // One planned row: its element, whether the grid lists it as detached, and its cells in grid
    // order.
    SimpleTableRow* row;
    bool detached;
    std::vector<iContentElement*> cells;
  };
  std::vector<RowPlan> plan;
  // Makes or finds the elements of one grid row and its cells. Nothing is linked here, because a
  // later row may still fail.
  auto add_row = [&](TableGridRow* grid_row, bool detached) {
    RowPlan p{ElementFor(grid_row), detached, {}};
    for (const auto& cell : grid_row->Cells()) p.cells.push_back(ElementFor(cell.get()));
    plan.push_back(std::move(p));
  };
  for (UInt32 i = 0; i < m_grid->NumRows(); ++i)
    if (TableGridRow* r = m_grid->GetRow(i)) add_row(r, false);
  for (const auto& r : m_grid->DetachedRows())
    if (r) add_row(r.get(), true);
  std::vector<iContentElement*> row_chain;
  // Room for the whole chain is taken now, so the push_back and insert calls below cannot fail for
  // lack of memory once relinking has begun. Three rows, one detached row and two other children
  // reserve six places.
  row_chain.reserve(plan.size() + others.size());
  for (RowPlan& p : plan) {
    SimpleTableRow* row = p.row;
    row->SetParent(this);
    // The skipped flag marks a row that the grid does not count among its rows. AddRow and
    // CheckElement test for it.
    if (p.detached) row->SetFlagsWord(static_cast<UInt16>(row->Flags() | ElementFlags::kSkipped));
    // The cell may have stood in another row before, so its parent is set again even when the
    // element is reused.
    for (iContentElement* cell : p.cells) cell->SetParent(row);
    LinkChain(p.cells);
    row->SetChainForSync(p.cells.empty() ? nullptr : p.cells.front(), p.cells.empty() ? nullptr : p.cells.back());
    row_chain.push_back(row);
  }
  row_chain.insert(row_chain.end(), others.begin(), others.end());
  LinkChain(row_chain);
  SetChain(row_chain.empty() ? nullptr : row_chain.front(), row_chain.empty() ? nullptr : row_chain.back());
  // The orphans go last, their chains emptied first (their cells may live
  // on in other rows).
  for (SimpleTableCell* c : orphan_cells) {
    // An orphan's Next still names its old neighbour, which may be live in the new chain. Both
    // links are cleared so destroying the orphan starts from an element tied to nothing.
    c->SetNext(nullptr);
    c->SetParent(nullptr);
    DestroyElement(*owner, c);
  }
  for (SimpleTableRow* r : orphan_rows) {
    r->SetChainForSync(nullptr, nullptr);
    r->SetNext(nullptr);
    r->SetParent(nullptr);
    DestroyElement(*owner, r);
  }
  ReportChange();
}

// Moves a child and then brings the grid in line when that child is a row with grid data. The grid
// row is looked up before the base class moves the element.
void SimpleTable::MoveChild(iContentElement* child, iContentNode* new_parent, Int32 mode, const void* reference) {
  TableGridRow* grid_row = child != nullptr && IsOfKind(child->TypeMask(), TypeMask::kTableRow)
                               ? static_cast<SimpleTableRow*>(child)->Grid()
                               : nullptr;
  iContentNode::MoveChild(child, new_parent, mode, reference);
  // The base class may leave the child where it was. The parent is compared, so the grid changes
  // only after a move that took place.
  if (grid_row == nullptr || new_parent == nullptr || child->Parent() != new_parent) return;
  if (!IsOfKind(new_parent->TypeMask(), TypeMask::kTable)) {
    // Out of every table: the row's grid data goes (its cells stay its
    // children, as plain content), so the grid never reaches it again.
    auto* row = static_cast<SimpleTableRow*>(child);
    row->RestyleUnder(nullptr);
    // Taken out only while this grid still holds the row; one that belongs to another grid is left
    // to it.
    if (grid_row->GetTable() == m_grid.get()) m_grid->TakeRow(grid_row);
    ReportChange();
    return;
  }
  // The row stands among its new siblings now: its re-parenting can place
  // its grid data (nothing happens when the row is not a table's).
  if (new_parent == this)
    TakeOverRow(*static_cast<SimpleTableRow*>(child), true);
  else
    child->SetParent(new_parent);
  ReportChange();
}

// Places a row element's grid row at the position the element has in this table's chain. The
// within argument says whether the row is expected to come from this grid (a move inside the
// table) or from another one; a mismatch returns without changes.
void SimpleTable::TakeOverRow(SimpleTableRow& row, bool within) {
  TableGridRow* grid_row = row.Grid();
  if (grid_row == nullptr || row.Parent() != this) return;
  TableGrid* from = grid_row->GetTable();
  if ((from == m_grid.get()) != within) return;
  // The index among the rows: the live rows of this grid before it.
  UInt32 index = 0;
  bool found = false;
  for (iContentElement* e = FirstChild(); e != nullptr; e = e->Next()) {
    if (e == &row) {
      found = true;
      break;
    }
    // Only live rows of this grid count towards the index. A detached row, or one whose data is
    // still in another grid, fails the test that its own index leads back to it. With two live
    // rows and one detached row in front, the index is 2.
    if (!IsOfKind(e->TypeMask(), TypeMask::kTableRow)) continue;
    const TableGridRow* g = static_cast<SimpleTableRow*>(e)->Grid();
    if (g != nullptr && g->GetTable() == m_grid.get() && m_grid->GetRow(g->GetIndex()) == g) ++index;
  }
  // A row can name this table as its parent before it is in the chain. It has no position to copy
  // then, so the grid stays as it is.
  if (!found) return;
  // Called on the grid that holds the row now, which serves moves inside one table as well as
  // between two.
  from->MoveRowTo(grid_row, *m_grid, index);
  row.RestyleUnder(this);
  // Comes after the grid move, because the sync takes the order of the rows from the grid.
  SyncElements();
}

// ---------------------------------------------------------------------------
// Rows and cells

SimpleTableRow* SimpleTable::AddRow() {
  // Adds the row to the grid first, then picks between appending one element and a full sync.
  TableGridRow* grid_row = m_grid->AddRow();
  // A plain append needs only the new row's element.
  const iContentElement* last = ConstLastChild();
  // Detached rows and other children stand behind the rows. If one of them is last, appending
  // would put the new row after it, out of grid order.
  const bool rows_last = last == nullptr || (IsOfKind(last->TypeMask(), TypeMask::kTableRow) &&
                                             (last->Flags() & ElementFlags::kSkipped) == 0);
  // A grid row that came with cells needs elements for those too, which the full sync makes.
  if (rows_last && grid_row->Cells().empty() && grid_row->m_link == nullptr) {
    SimpleTableRow* row = MakeUnlinked<SimpleTableRow>(this, grid_row);
    iContentNodeBase::AppendChild(row);
    return row;
  }
  SyncElements();
  return static_cast<SimpleTableRow*>(grid_row->m_link);
}

SimpleTableRow* SimpleTable::InsertRow(UInt32 index) {
  // The grid may return no row. The sync runs either way, and the caller then gets null.
  TableGridRow* grid_row = m_grid->InsertRow(index);
  SyncElements();
  return grid_row != nullptr ? static_cast<SimpleTableRow*>(grid_row->m_link) : nullptr;
}

void SimpleTable::RemoveRow(SimpleTableRow* row) {
  // A row of another table, or one without grid data, is ignored. The grid is not touched here:
  // RemoveAfter drops the grid row.
  if (row == nullptr || row->Grid() == nullptr || row->Table() != this) return;
  RemoveChild(row);
}

// Drops the grid row together with the element, so a removal made through the general child calls
// does not leave a row behind in the grid.
void SimpleTable::RemoveAfter(iContentElement* child, iContentElement* previous) {
  if (child != nullptr && IsOfKind(child->TypeMask(), TypeMask::kTableRow)) {
    auto* row = static_cast<SimpleTableRow*>(child);
    TableGridRow* grid_row = row->Grid();
    // Checks that the index leads back to this very row. A detached row belongs to the grid but
    // fails this, and is then unlinked without removing a grid row.
    if (grid_row != nullptr && grid_row->GetTable() == m_grid.get() && m_grid->GetRow(grid_row->GetIndex()) == grid_row) {
      // A row kept by someone else (flag 0x40) outlives the table's styles.
      row->RestyleUnder(nullptr);
      m_grid->RemoveRow(grid_row);
    }
  }
  iContentNode::RemoveAfter(child, previous);
}

SimpleTableRow* SimpleTable::CopyRow(UInt32 source, UInt32 index) {
  // The grid copies the structure; the cells' content follows when the sync makes their elements
  // and FillNewCell handles m_copy_of.
  TableGridRow* grid_row = m_grid->CopyRow(source, index);
  SyncElements();
  return grid_row != nullptr ? static_cast<SimpleTableRow*>(grid_row->m_link) : nullptr;
}

SimpleTableRow* SimpleTable::GetRow(UInt32 index) const {
  TableGridRow* r = m_grid->GetRow(index);
  return r != nullptr ? static_cast<SimpleTableRow*>(r->m_link) : nullptr;
}

void SimpleTable::SetNumColumns(Int64 n) {
  m_grid->SetNumColumns(n);
  SyncElements();
}

void SimpleTable::SetNumRows(Int64 n) {
  m_grid->SetNumRows(n);
  SyncElements();
}

// A position without a cell of its own may yield the grid's shared default cell. Its element is
// made on first request, which is why const is cast away here.
SimpleTableCell* SimpleTable::FindCell(UInt32 x, UInt32 y) const {
  TableGridCell* cell = m_grid->FindCell(x, y);
  if (cell == nullptr) return nullptr;
  if (m_grid->IsDefaultCell(cell)) return const_cast<SimpleTable*>(this)->GetDefaultCell();
  return static_cast<SimpleTableCell*>(cell->m_link);
}

SimpleTableCell* SimpleTable::GetOrCreateCell(UInt32 x, UInt32 y) {
  TableGridCell* before = m_grid->FindCell(x, y);
  TableGridCell* cell = m_grid->GetOrCreateCell(x, y);
  if (cell == nullptr) return nullptr;
  // Syncs only when the grid answered with a different cell than before. Where the default cell
  // stood in for the position, the two differ and the new cell gets its element.
  if (cell != before) SyncElements();
  return static_cast<SimpleTableCell*>(cell->m_link);
}

SimpleTableCell* SimpleTable::GetDefaultCell() {
  TableGridCell* cell = m_grid->GetDefaultCell();
  // Made once and kept outside the chains, so the default cell is neither counted nor laid out as
  // a child. The row comes first because it is the cell's container.
  if (m_default_cell_element == nullptr) {
    m_default_row_element = MakeUnlinked<SimpleTableRow>(this, m_grid->GetOrCreateDefaultRow());
    m_default_cell_element = MakeUnlinked<SimpleTableCell>(m_default_row_element, cell);
  }
  return m_default_cell_element;
}

bool SimpleTable::MergeCells(SimpleTableCell* cell, const TableRange2D& range) {
  // The cell must belong to this table, as its grid cell is handed straight to this table's grid.
  if (cell == nullptr || cell->Grid() == nullptr || cell->Table() != this) return false;
  const bool merged = m_grid->MergeWithRange(cell->Grid(), range);
  SyncElements();
  return merged;
}

void SimpleTable::SplitCells(SimpleTableCell* cell, const TableRange2D& range) {
  if (cell == nullptr || cell->Grid() == nullptr || cell->Table() != this) return;
  m_grid->SplitCellsSkipChecks(cell->Grid(), range);
  SyncElements();
}

void SimpleTable::SetRange(SimpleTableCell* cell, Int64 column_span, Int64 row_span) {
  if (cell == nullptr || cell->Grid() == nullptr || cell->Table() != this) return;
  // Checked before anything changes, so a span of 0 or less throws with the table as it was.
  if (column_span < 1 || row_span < 1)
    throw LayoutAssertException("(column_span >= 1 && row_span >= 1)", __LINE__, kSourcePath, "SetRange",
                                "spans must be at least 1");
  // Spans past the grid are clipped to it by the grid.
  auto clip = [](Int64 v) { return static_cast<UInt32>(std::min<Int64>(v, 0xFFFFFFFFll)); };
  // The range starts at the cell's own position. A cell at column 1, row 2 with spans 3 and 1 asks
  // for x from 1 with length 3, and y from 2 with length 1.
  TableRange2D range;
  range.x = TableRange{static_cast<UInt32>(cell->GetX()), clip(column_span)};
  range.y = TableRange{static_cast<UInt32>(cell->GetY()), clip(row_span)};
  m_grid->SplitOrMergeCells(cell->Grid(), range);
  SyncElements();
}

void SimpleTable::SetRange(SimpleTableCell* cell, const TableRange2D& range) {
  if (cell == nullptr || cell->Grid() == nullptr || cell->Table() != this) return;
  m_grid->SplitOrMergeCells(cell->Grid(), range);
  SyncElements();
}

// ---------------------------------------------------------------------------
// Styles and settings

SimpleTableStyle& SimpleTable::AddRangeStyle(const GridRect& rect) {
  SimpleTableStyle& style = m_range_styles.AddRangeStyle(rect);
  return style;
}

TableBorders SimpleTable::Borders() const {
  // The callback gives a row's own style if it has one, and the default row style otherwise, also
  // for a row without an element. It captures this table, so the result must not be used after the
  // table is gone.
  return TableBorders(*m_grid, m_table_style, m_range_styles, [this](UInt32 row) -> const SimpleTableStyle* {
    const SimpleTableRow* r = GetRow(row);
    return r != nullptr && r->m_style ? r->m_style.get() : &m_default_row_style;
  });
}

namespace {
// The top byte of the colour is its alpha. 0x00FFFFFF is fully transparent and does not count,
// while 0x80FF0000 does. A gradient or image counts whatever the colour is.
bool ShowsBackground(const iBoxBorder& border) {
  return (border.GetBackground() >> 24) != 0 || border.GetBackgroundGradient() != nullptr ||
         border.GetBackgroundImage() != nullptr;
}
}  // namespace

const iBoxBorder* SimpleTable::BackgroundBoxBorder(UInt32 x, UInt32 y) const {
  const TableGridCell* cell = m_grid->FindCell(x, y);
  if (cell == nullptr) return nullptr;
  // The cell's own border wins when it shows something. One with a transparent colour and no
  // gradient or image is passed over.
  if (const FrugalBoxBorder* own = cell->ReadBorder(); own && ShowsBackground(*own)) return own;
  // Range styles supply a background only where the default cell stands in; a real cell without a
  // background of its own ends the search here.
  if (!m_grid->IsDefaultCell(cell)) return nullptr;
  // The first matching range style that shows a background is taken, so the order given by
  // RangeStylesAt decides between overlapping ranges.
  for (const auto* entry : m_range_styles.RangeStylesAt(static_cast<Int32>(x), static_cast<Int32>(y))) {
    const SimpleBoxBorder* own = entry->style.GetBorders();
    if (own != nullptr && ShowsBackground(*own)) return own;
  }
  return nullptr;
}

bool SimpleTable::HasBackground(UInt32 x, UInt32 y, UInt32& color, const Gradient*& gradient,
                                const ImageRecord*& image) const {
  // The three outputs are written in either case: without a background they become 0 and two
  // nulls, so callers need not set them beforehand.
  const iBoxBorder* border = BackgroundBoxBorder(x, y);
  color = border != nullptr ? border->GetBackground() : 0;
  gradient = border != nullptr ? border->GetBackgroundGradient() : nullptr;
  image = border != nullptr ? border->GetBackgroundImage() : nullptr;
  return border != nullptr;
}

void SimpleTable::SetTextStyle(const iTextStyle& style) {
  iStyleManager* manager = StyleManager();
  if (manager == nullptr) return;
  // The style is created anew in this document's manager, so the table keeps a handle there and
  // not a pointer to the argument. Without a manager the call does nothing.
  m_text_style = manager->CreateTextStyleFrom(style);
}

const iTextStyle* SimpleTable::GetTextStyle() const {
  if (m_text_style.IsEmpty()) return nullptr;
  return m_text_style.manager->GetTextStyle(m_text_style.index);
}

// This setter and those below take points and store layout units, and the getters convert back. A
// value read back may therefore be rounded.
void SimpleTable::SetDefaultColumnWidth(double points) { m_default_column_width = PointsToUnits(points); }
double SimpleTable::GetDefaultColumnWidth() const noexcept { return UnitsToPoints(m_default_column_width); }
void SimpleTable::SetSpaceBefore(double points) { m_space_before = PointsToUnits(points); }
double SimpleTable::GetSpaceBefore() const noexcept { return UnitsToPoints(m_space_before); }
void SimpleTable::SetSpaceAfter(double points) { m_space_after = PointsToUnits(points); }
double SimpleTable::GetSpaceAfter() const noexcept { return UnitsToPoints(m_space_after); }

bool SimpleTable::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  switch (key) {
    case Key::RightToLeft:
      // A value that is not a boolean turns right-to-left off.
      m_right_to_left = value.tag == PropertyValue::kBool && value.AsBool();
      return true;
    case Key::SpaceBefore:
      // Taken as layout units without conversion, unlike SetSpaceBefore, which takes points.
      // Serialize writes the same units.
      m_space_before = value.AsInt32();
      return true;
    case Key::SpaceAfter:
      m_space_after = value.AsInt32();
      return true;
    case Key::NumColumns: {
      // Read as a signed 64-bit count: 1e9 and -1 are refused by the grid
      // with LayoutAssertException, the table unchanged.
      const double n = value.tag == PropertyValue::kNumber ? value.AsDouble() : 0.0;
      // Converting a double outside the 64-bit range is undefined, so extremes are replaced first.
      // 3.7 becomes 3, NaN and infinity become -1, and 1e19 becomes INT64_MAX. The bound 9.2e18
      // lies just below the 64-bit limit of about 9.223e18.
      const Int64 count = !std::isfinite(n) ? -1 : n >= 9.2e18 ? INT64_MAX : n <= -9.2e18 ? -1 : static_cast<Int64>(n);
      SetNumColumns(count);
      return true;
    }
    case Key::PreferredWidth:
      m_preferred_width = ToRecord(ParseWidthSpec(value));
      return true;
    // Reported as handled, but the rows stay as they are; SetNumRows changes their number.
    case Key::NumRows:
      return true;
    case Key::ColumnWidths:
      SetColumnWidth(index, ToRecord(ParseWidthSpec(value)));
      return true;
    case Key::RowHeights: {
      // With three rows, the indexes 0 to 2 pass. A larger one throws before any height is
      // written.
      if (!(index < NumRows()))
        throw LayoutAssertException("(index < NumRows())", __LINE__, kSourcePath, "SetProperty",
                                    "row index out of range");
      // The height is in layout units, and a value that is not a number sets it to 0.
      m_grid->SetRowHeightUnits(index, value.tag == PropertyValue::kNumber ? value.AsInt32() : 0);
      return true;
    }
    default:
      return iContentElement::SetProperty(key, value, index);
  }
}

// Hands out the table's own style objects, so changes made through the result take effect in the
// table directly.
iSettableProperties* SimpleTable::GetPropertySet(PropertyKey key, UInt32 index) {
  switch (key) {
    case Key::Style:
      return &m_table_style;
    case Key::Borders:
      return &m_table_style.MutableBorders();
    case Key::ParagraphStyle: {
      // Uses the editing call because the caller may write to the style. An empty handle has no
      // usable manager, so it is tested before the manager is reached.
      const StyleHandle handle = EditChildParagraphStyle();
      if (handle.IsEmpty()) return nullptr;
      return handle.manager->GetParagraphStyle(handle.index);
    }
    default:
      return iContentNode::GetPropertySet(key, index);
  }
}

void SimpleTable::Serialize(iTreeSerializer& s, UInt32 flags) const {
  // The defaults flag also writes values that equal their default. The compact flag leaves out the
  // row and column counts and the row heights, but keeps the column widths.
  const bool all = (flags & SerializeFlags::kDefaults) != 0;
  const bool no_sizes = (flags & SerializeFlags::kCompact) != 0;
  if (!no_sizes) {
    s.PutUInt32(static_cast<Int32>(Key::NumColumns), NumColumns());
    s.PutUInt32(static_cast<Int32>(Key::NumRows), NumRows());
  }
  if (all || m_preferred_width.kind != 0) WriteWidthSpec(ToSpec(m_preferred_width), s, Key::PreferredWidth);
  s.StartArray(static_cast<Int32>(Key::ColumnWidths));
  for (UInt32 c = 0; c < NumColumns(); ++c) WriteWidthSpec(ToSpec(ColumnWidth(c)), s, 0);
  s.EndArray();
  if (!no_sizes) {
    s.StartArray(static_cast<Int32>(Key::RowHeights));
    // RowHeight gives points, so the value is turned back into units, the form SetProperty reads
    // for this key.
    for (UInt32 r = 0; r < NumRows(); ++r) s.PutInt32(StringRef(), PointsToUnits(RowHeight(r)));
    s.EndArray();
  }
  if (all || m_space_before != 0) s.PutInt32(static_cast<Int32>(Key::SpaceBefore), m_space_before);
  if (all || m_space_after != 0) s.PutInt32(static_cast<Int32>(Key::SpaceAfter), m_space_after);
  if (all || m_right_to_left) s.PutBool(static_cast<Int32>(Key::RightToLeft), m_right_to_left);
  s.BeginNode("TableStyle", static_cast<Int32>(Key::Style));
  m_table_style.Serialize(s, flags);
  s.EndNode();
  if (const iParagraphStyle* style = ChildParagraphStyle()) {
    s.BeginNode("PStyle", static_cast<Int32>(Key::ParagraphStyle));
    style->Serialize(s);
    s.EndNode();
  }
  if (m_range_styles.GetRangeStyleCount() > 0) {
    s.StartArray("DefaultRangeStyles");
    for (UInt32 i = 0; i < m_range_styles.GetRangeStyleCount(); ++i) {
      GridRect rect;
      const SimpleTableStyle* style = nullptr;
      // An entry that cannot be read is skipped before its object is opened, so the output stays
      // balanced.
      if (!m_range_styles.GetRangeStyle(i, rect, style)) continue;
      s.StartObject("RangeStyle");
      s.StartArray("Range");
      s.PutInt32("Left", rect.left);
      s.PutInt32("Top", rect.top);
      s.PutInt32("Width", rect.width);
      s.PutInt32("Height", rect.height);
      s.EndArray();
      s.BeginNode("Style", "Border");
      style->Serialize(s, flags);
      s.EndNode();
      s.EndObject();
    }
    s.EndArray();
  }
  SerializeNode(s, flags);
  SerializeTrackedChanges(s, flags);
}

bool SimpleTable::CheckElement(ValidationMessages* errors) const {
  // Problems are gathered without stopping at the first one. The message list may be null, in
  // which case the result alone tells of them.
  bool ok = true;
  for (const std::string& problem : m_grid->CheckInvariants()) {
    if (errors != nullptr) errors->Add(StringRef(problem.data(), static_cast<UInt32>(problem.size())));
    ok = false;
  }
  // Every row element stands for the grid row at its place, every cell
  // element for a cell of its row.
  UInt32 index = 0;
  for (const iContentElement* e = ConstFirstChild(); e != nullptr; e = e->NextElement()) {
    if (!IsOfKind(e->TypeMask(), TypeMask::kTableRow)) continue;
    const SimpleTableRow* row = static_cast<const SimpleTableRow*>(e);
    // Positions past the grid's row count are not compared, because detached rows stand there.
    // With three rows and one detached row, elements 0 to 2 are compared and the fourth is excused
    // by its skipped flag.
    if (row->Grid() == nullptr || (index < NumRows() && m_grid->GetRow(index) != row->Grid())) {
      if ((row->Flags() & ElementFlags::kSkipped) == 0) {
        if (errors != nullptr) errors->Add("table row element out of place");
        ok = false;
      }
    }
    ++index;
    const TableGridRow* grid_row = row->Grid();
    UInt32 k = 0;
    for (const iContentElement* c = row->ConstFirstChild(); c != nullptr; c = c->NextElement(), ++k) {
      const SimpleTableCell* cell = IsOfKind(c->TypeMask(), TypeMask::kTableCell) ? static_cast<const SimpleTableCell*>(c) : nullptr;
      // The k-th child must stand for the k-th grid cell. A child of another kind, a row without
      // grid data or more children than grid cells also counts as out of place.
      if (cell == nullptr || grid_row == nullptr || k >= grid_row->Cells().size() ||
          grid_row->Cells()[k].get() != cell->Grid()) {
        if (errors != nullptr) errors->Add("table cell element out of place");
        ok = false;
      }
    }
  }
  // The base check stands on the left of the && so that it runs, and adds its messages, even when
  // ok is already false.
  return iContentNode::CheckElement(errors) && ok;
}

void SimpleTable::CopyTableProperties(const SimpleTable& source) {
  // Copying from itself would make the last loop add ranges to the list it is counting through.
  if (&source == this) return;
  SetFlagsWord(source.Flags());
  if (const iParagraphStyle* own = source.ChildParagraphStyle()) SetParagraphStyle(*own);
  m_space_before = source.m_space_before;
  m_space_after = source.m_space_after;
  // Goes through the grid and a sync, so the columns exist before anything that depends on their
  // number.
  SetNumColumns(source.NumColumns());
  m_table_style.CopyFrom(source.m_table_style);
  m_right_to_left = source.m_right_to_left;
  m_default_column_width = source.m_default_column_width;
  SetDefaultRowHeight(source.GetDefaultRowHeight());
  m_preferred_width = source.m_preferred_width;
  m_auto_fit = source.m_auto_fit;
  const RangeStyleList<SimpleTableStyle>& ranges = source.m_range_styles;
  // The source's ranges are added to those already here, in the same order; existing ones are not
  // cleared.
  for (UInt32 i = 0; i < ranges.GetRangeStyleCount(); ++i) {
    GridRect rect;
    const SimpleTableStyle* style = nullptr;
    if (ranges.GetRangeStyle(i, rect, style)) AddRangeStyle(rect).CopyFrom(*style);
  }
}

iPositionalPrototypeCell& SimpleTable::GetPositionalPrototype(UInt32 index) {
  // Made on first use and held by a shared pointer, because CopyInto lets copies with the same
  // style manager share the set.
  if (!m_prototypes) m_prototypes = std::make_shared<PositionalPrototypeSet>(StyleManager(), ChildParagraphStyle());
  return m_prototypes->Prototype(index);
}

void SimpleTable::ApplyPositionalFormatting() {
  if (!m_prototypes) return;
  // Holds the set while the cells are written, should a write drop the
  // table's own pointer.
  const std::shared_ptr<PositionalPrototypeSet> prototypes = m_prototypes;
  // The Layout prefix is needed: the bare name would find this member function, which hides the
  // free one.
  Layout::ApplyPositionalFormatting(*m_grid, *prototypes, [this](TableGridCell& grid) -> iParagraphStyle* {
    // The default cell is resolved through GetDefaultCell, which makes its element if needed. A
    // real cell without an element yields null, so it has no style to write to.
    SimpleTableCell* cell = m_grid->IsDefaultCell(&grid) ? GetDefaultCell() : static_cast<SimpleTableCell*>(grid.m_link);
    if (cell == nullptr) return nullptr;
    const StyleHandle handle = cell->EditChildParagraphStyle();
    return handle.IsEmpty() ? nullptr : handle.manager->GetParagraphStyle(handle.index);
  });
}

SimpleTable& SimpleTable::SetParagraphStyle(const iParagraphStyle& style) {
  // Copies the values into the table's own style and does not adopt the argument, which may belong
  // to another document's manager. Passing the table's own style changes nothing.
  const StyleHandle handle = EditChildParagraphStyle();
  if (!handle.IsEmpty()) {
    if (iParagraphStyle* own = handle.manager->GetParagraphStyle(handle.index))
      if (own != &style) own->CopyFrom(style);
  }
  return *this;
}

void SimpleTable::CopyTableLayout(const SimpleTable& source) {
  // Takes over the properties and columns first, then the number of rows. Cell content and merges
  // are not copied; CopyInto does that.
  CopyTableProperties(source);
  SetNumRows(source.NumRows());
}

iContentElement* SimpleTable::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                       const void* reference) const {
  // Held for the whole copy, since a cell's content can contain tables that come back into this
  // method.
  NestingGuard guard("CopyInto");
  if (target == nullptr) return nullptr;
  // The copy is placed in the target before it is filled, so it already has an owner and a style
  // manager for the steps below.
  SimpleTable* copy = AddTable(*target, mode, reference);
  if (copy == nullptr) return nullptr;
  copy->CopyTableProperties(*this);
  // A copy keeps what the property copy leaves alone: the padding, the
  // default row style and the text style. The header column is the
  // source's own and stays off in the copy.
  copy->m_padding = m_padding;
  // The prototypes' styles live in this document's style manager: a copy
  // into another document makes its own on first use.
  if (copy->StyleManager() == StyleManager()) copy->m_prototypes = m_prototypes;
  // The parent is set after the copy, so that the style ends up under the copy's table style and
  // not the source's.
  copy->m_default_row_style.CopyFrom(m_default_row_style);
  copy->m_default_row_style.SetParent(&copy->m_table_style);
  if (!m_text_style.IsEmpty()) {
    if (const iTextStyle* style = GetTextStyle()) copy->SetTextStyle(*style);
  }
  // The grid with its merges; the copied cells take this table's cells'
  // settings and content as their elements are made.
  const bool shallow = (copy_flags & CopyFlags::kNoChildren) != 0;
  // A one-level copy takes the rows without their cells: each row keeps
  // its height and flags, its positions stay free.
  const bool rows_only = !shallow && (copy_flags & CopyFlags::kOneLevel) != 0;
  // Replaces the grid that CopyTableProperties had set up. The sync must follow at once, since the
  // elements and chains have to match the new grid.
  copy->m_grid = m_grid->Clone(shallow || rows_only);
  copy->SyncElements();
  if (rows_only) {
    for (UInt32 r = 0; r < NumRows(); ++r) {
      const TableGridRow* source = m_grid->GetRow(r);
      SimpleTableRow* row = copy->AddRow();
      if (row == nullptr || source == nullptr) continue;
      row->SetRowFlags(source->GetRowFlags());
      // The list of heights can be shorter than the number of rows, so rows beyond its end keep
      // the height they were added with.
      if (r < m_grid->RowHeightsUnits().size()) copy->m_grid->SetRowHeightUnits(r, m_grid->RowHeightsUnits()[r]);
    }
  }
  // Each row keeps its own style: the rows are copied without the grid
  // work that would copy it, and a copy that lost it would draw its rows
  // without their borders and shading.
  for (UInt32 r = 0; r < NumRows() && r < copy->NumRows(); ++r) {
    // A row without a style of its own is passed over, so its copy goes on using the default row
    // style.
    const SimpleTableRow* row = GetRow(r);
    SimpleTableRow* row_copy = copy->GetRow(r);
    if (row != nullptr && row_copy != nullptr && row->m_style) row_copy->GetOrCreateRowStyle().CopyFrom(*row->m_style);
  }
  // Sent once the copy has its rows, cells and styles, so a listener sees the filled table.
  if (iResourceProvider* owner = copy->Owner()) owner->NotifyElementCopied(this, copy);
  copy->SetFlagsWord(Flags());
  return copy;
}

iMutableElement* SimpleTable::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  // The base class may answer with a null form of the element, and that takes precedence over
  // building the table.
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  // The table's laid-out form is built here; a context of another kind is
  // asked through its factory.
  if (auto* pagination = dynamic_cast<PaginationContext*>(context)) {
    MutableTable* made = pagination->Pools().Create<MutableTable>(kPoolTable, pagination, previous, this);
    // A sibling that is already set is kept; the source's sibling fills in only where there is
    // none.
    if (made != nullptr && made->Sibling() == nullptr && Sibling() != nullptr) made->SetSibling(Sibling());
    return made;
  }
  // The request carries the same kind, predecessor and source as the direct way above, so the
  // context's factory has what it needs to build the form.
  LaidOutRequest request;
  request.kind = kPoolTable;
  request.previous = previous;
  request.source = this;
  return context->CreateLaidOut(request);
}

SimpleTable* AddTable(iContentNode& parent, Int32 mode, const void* reference) {
  return parent.AddChild<SimpleTable>(mode, reference);
}

}  // namespace Layout
}  // namespace zel
