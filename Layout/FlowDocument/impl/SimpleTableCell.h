// The table cell of a flow document: a box whose position, spans and merge
// state live in its table's grid. The cell keeps its content (paragraphs,
// boxes, nested tables) as children; its border is the grid cell's, so that
// edge resolution and the element read one record.
#pragma once

#include <string>
#include <vector>

#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/impl/TableGrid.h"

namespace zel {
namespace Layout {

class SimpleTable;
class SimpleTableRow;

class SimpleTableCell final : public SimpleBox, public TableGridLink {
 public:
  SimpleTableCell(iContentNodeBase* container, TableGridCell* grid);
  ~SimpleTableCell() override;

  TypeMaskBits TypeMask() const override { return TypeMask::kTableCell; }
  StringRef TypeName() const override { return StringRef("TableCell"); }

  // The grid cell, null once the grid let it go.
  TableGridCell* Grid() const noexcept { return m_grid; }
  SimpleTableRow* Row() const;
  SimpleTable* Table() const;

  Int32 GetX() const noexcept { return m_grid != nullptr ? m_grid->GetX() : -1; }
  Int32 GetY() const noexcept { return m_grid != nullptr ? m_grid->GetY() : -1; }
  // Columns and rows the cell covers (1 for a plain cell; 0 off the grid).
  UInt32 HorizontalSpan() const;
  UInt32 VerticalSpan() const;
  TableRange2D GetRange2D() const;
  bool IsDefaultCell() const;

  bool IsSpacer() const noexcept { return m_grid != nullptr && m_grid->m_spacer; }
  void SetSpacer(bool on) noexcept {
    if (m_grid != nullptr) m_grid->m_spacer = on;
  }
  bool IsSideHidden(UInt8 side) const noexcept { return m_grid != nullptr && m_grid->m_hidden[side & 3]; }
  void SetSideHidden(UInt8 side, bool on) noexcept {
    if (m_grid != nullptr) m_grid->m_hidden[side & 3] = on;
  }
  // Own-formatting status bits (1 background, 2 << side a side border):
  // test is true when all given bits are set; clear removes all five.
  bool TestStatusBits(UInt32 bits) const noexcept { return m_grid != nullptr ? m_grid->TestStatusBits(bits) : bits == 0; }
  void SetStatusBits(UInt32 bits) noexcept {
    if (m_grid != nullptr) m_grid->SetStatusBits(bits);
  }
  void ClearStatusBits() noexcept {
    if (m_grid != nullptr) m_grid->ClearStatusBits();
  }
  bool GetClipping() const noexcept { return m_clipping; }
  void SetClipping(bool on) noexcept { m_clipping = on; }
  bool GetNoWrap() const noexcept { return m_no_wrap; }
  void SetNoWrap(bool on) noexcept { m_no_wrap = on; }
  Int32 GetTextDirection() const noexcept { return m_text_direction; }
  void SetTextDirection(Int32 d) noexcept { m_text_direction = d; }

  // "<<" prefix "TD" or "TH" "::[column,row]>>", with "{cs:n,rs:m}" for a
  // spanning cell.
  std::string GetDumpLabel(const std::string& prefix) const;

  // A cell's size lives in its table: its width is its preferred width of
  // kind 2 (else the table's default column width), its height its row's
  // height, summed over the rows of a vertical merge (0 seen from a
  // continuation row). Setting them writes the first column's width record
  // and the first row's height. The default cell reads the table's
  // defaults and keeps what is set in its own box.
  double GetWidth() const override;
  double GetHeight() const override;
  iBox& SetWidth(double points) override;
  iBox& SetHeight(double points) override;
  // The cell's entry among the table's preferred widths of spanning cells,
  // else the width record of its column when it spans one, else kind 0.
  ColumnWidthRecord GetPreferredWidth() const;
  // Registers a preferred width with the table: for a cell over several
  // columns as its own entry, else into its column's record.
  void SetPreferredWidth(Int32 kind, double width);

  // Merges the cell over the smallest range covering both cells, or over
  // the range, when the table's checks allow it (false leaves the table
  // as it was).
  bool MergeWithCell(const SimpleTableCell& other);
  bool MergeWithRange(const TableRange2D& range);
  // Resizes the cell to the range, which starts at the cell (merging or
  // splitting); another start throws LayoutAssertException.
  void SetRange(const TableRange2D& range);
  // Closes the cell's open vertical merge at the table's last row.
  void FinalizeVMerge();
  // The table's row at the cell's first row.
  SimpleTableRow* GetRowElement() const;
  // The height as a sum of row heights, in units.
  Int64 HeightUnits() const;

  // The border is the grid cell's.
  iBoxBorder* Border() override;
  const iBoxBorder* ConstBorder() const override;
  iElementBorders& SetBorder(const iBoxBorder* source) override;
  iBoxBorder& EditBorder(const iBoxBorder* source) override;
  iBoxBorder& EnsureBorder() override { return EditBorder(nullptr); }
  const iBoxBorder* BoxBorder() const override { return ConstBorder(); }

  // A cell takes no transformation: it answers none, and what is written
  // to the one it hands out goes nowhere (its row places it unturned).
  iTransformation& GetOrCreateTransformation() override;
  void RemoveTransformation() override {}
  const iTransformation* Transformation() const override { return nullptr; }
  iTransformation* Transformation() override { return nullptr; }

  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;
  void Dump(iTreeSerializer& serializer) const override;
  bool CheckElement(ValidationMessages* errors) const override;
  // Out of a table a copy is a plain box with the cell's content; tables
  // copy their cells through the grid.
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  // Cells are laid out by their table's rows.
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;

  // The cell beside this one on `side` (kLeft, kUp, kRight, kDown; left and
  // right swap in a right-to-left table) when it covers this cell's whole
  // extent along that side; a default cell there is made real first. Null
  // when there is none or it covers only part.
  SimpleTableCell* CoveringNeighbour(UInt8 side);
  // The cells beside this one on `side`, along its extent, each once (the
  // table's default cell included).
  std::vector<SimpleTableCell*> Neighbours(UInt8 side);
  // Checks a merge with the cell beside this one on `side`: a position
  // outside the table, or a neighbour of another extent along that side,
  // throws LayoutAssertException; merging itself is not provided (it
  // throws once the checks pass).
  void MergeWithNeighbour(UInt8 side);
  // Takes over the other cell's formatting: its box settings, its four
  // side borders, its table's paragraph style (given to this cell's table),
  // IsSpacer, Clipping and TextDirection (not NoWrap, not the hidden sides,
  // not its content).
  void CopyCellFormat(const SimpleTableCell& other);

  // Copies this cell's own settings (not its grid place), its own paragraph
  // style and its content into another cell.
  void CopyCellInto(SimpleTableCell& target, UInt32 copy_flags) const;

  void OnGridObjectGone() noexcept override { m_grid = nullptr; }

 private:
  // The four hidden sides as a nested property set (keys 11 to 14).
  class HiddenSides final : public iSettableProperties {
   public:
    explicit HiddenSides(SimpleTableCell& cell) noexcept : m_cell(cell) {}
    bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;

   private:
    SimpleTableCell& m_cell;
  };

  // The cell's extent along the axis of `side`'s neighbours: its rows for
  // an odd side, its columns for an even one.
  TableRange SpanAlong(UInt8 side) const;
  // The grid position next to the cell towards `side`, mirrored across in a
  // right-to-left table (false when it lies before the first column or row).
  bool NeighbourPosition(UInt8 side, UInt32& x, UInt32& y) const;

  TableGridCell* m_grid;
  HiddenSides m_hidden_sides{*this};
  bool m_clipping = true;
  bool m_no_wrap = false;
  Int32 m_text_direction = 2;
};

}  // namespace Layout
}  // namespace zel
