// Small helpers of line building, the flow model and table cells that work
// beside the float-aware placement: starting a line record, the element
// list of a held line, the attribute a following section offers a
// paragraph, a paragraph value inherited through enclosing paragraphs, the
// merge flags of a table grid, the placement step of a table cell with
// floats, and the record an annotation's text appearance is drawn from.
// Pagination and the table code feed them their own values through small
// records and callables, and apply what they answer.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

class iContentElement;

// What line building keeps of its lines while it places a paragraph.
struct LineRecordStart {
  Int32 value = 0;                    // the record's first field
  std::vector<Int32> break_positions;  // begins with 0
};
struct LineBuildState {
  static constexpr UInt32 kInlineBreakPositions = 256;
  bool hold = false;  // a held line keeps its records and element list
  const void* current_element = nullptr;
  std::vector<LineRecordStart> records;
  std::vector<const void*> elements;  // the elements of the held line
};

// Unless the line is held: forgets the current element and starts a new
// record whose first field is `value` and whose break positions are {0}.
// Answers whether a record was started.
bool StartLineRecord(LineBuildState& line, Int32 value);
// Whether `element` is in the held line's element list (never, when the
// line is not held).
bool IsInLineList(const LineBuildState& line, const void* element) noexcept;

// The attribute that the section following `element` offers it: 0 when
// `element` still has a child that `skip` does not pass over, when it has
// no following sibling, when that sibling is not a section or its first
// unskipped child is not one either, or when that child is `special` (the
// document's own node); otherwise `attribute(child)`.
template <typename tSkip, typename tAttribute>
Int32 NextParagraphAttribute(const iContentElement* element, const iContentElement* special, tSkip skip,
                             tAttribute attribute);

// A paragraph value looked up through the chain of enclosing paragraphs:
// at each level the paragraph's own style first, then its paragraph style;
// the first value whose top byte is not zero is the answer, else
// `default_value`. `enclosing(p)` gives the next level (null at the top);
// `own(p)` and `styled(p)` the two answers of a level. The walk stops
// after `kMaxLevels` levels, so a chain that loops ends.
template <typename tParagraph, typename tEnclosing, typename tOwn, typename tStyled>
UInt32 InheritedParagraphValue(const tParagraph* paragraph, tEnclosing enclosing, tOwn own, tStyled styled,
                               UInt32 default_value);
inline constexpr UInt32 kMaxParagraphLevels = 4096;

// A table grid's cell flags as the merge fix-up sees them.
class iMergedCellGrid {
 public:
  virtual ~iMergedCellGrid() = default;
  virtual UInt32 RowCount() const = 0;
  virtual UInt32 ColumnCount() const = 0;
  // Null outside the grid.
  virtual UInt32* CellFlags(UInt32 row, UInt32 column) = 0;
};
inline constexpr UInt32 kCellMergedDown = 0x2;   // merged into the cell above
inline constexpr UInt32 kCellVMergeStart = 0x4;
inline constexpr UInt32 kCellVMerged = 0x8;
inline constexpr UInt32 kCellHMerged = 0x10;
inline constexpr UInt32 kCellMergeKept = 0x40;

// One cell of a row as the grid is built. A horizontally merged cell
// clears that flag in the grid cell at (its row, at most the last row;
// its column). A vertically merged cell in a row beyond the grid hands the
// pending cell to `finished` (unless this cell is merged down without
// being kept), clears its own flag and becomes the pending cell; within
// the grid it clears the vertical flags of its grid cell. Cells outside
// the grid's columns change no grid cell.
struct MergedCellEntry {
  UInt32 flags = 0;
  const void* cell = nullptr;
};
void UpdateMergedCellFlags(MergedCellEntry& entry, iMergedCellGrid& grid, UInt32 row, UInt32 column,
                           MergedCellEntry& pending, std::vector<MergedCellEntry>& finished);

// What the placement step of a table cell with floats asks of pagination.
class iCellFloatPlacementHost {
 public:
  virtual ~iCellFloatPlacementHost() = default;
  // The element's flag 0x8: never placeable.
  virtual bool CellNotPlaceable() const = 0;
  virtual Int32 NestingLevel() const = 0;
  // Places the cell in placement mode 257; true when it was placed (the
  // result box then records the cell, its section and its text style).
  virtual bool PlaceCell(UInt32 mode) = 0;
  virtual bool ResultFinalOrHasChild() const = 0;
  virtual bool CellHasFloats() const = 0;
  // Sets up the float placement state from the line context, at `level`
  // and under `name`.
  virtual void BeginFloatState(Int32 level, StringRef name) = 0;
  // One float-aware step; sets `placed` when it placed content and answers
  // whether the state asks for another step.
  virtual bool FloatStep(bool& placed) = 0;
  virtual bool StopRequested() const = 0;
  // Finishes the cell beside the floats (the cell-fit search).
  virtual void FinishBesideFloats() = 0;
  // Marks the result box with `flags`.
  virtual void MarkResult(UInt32 flags) = 0;
};
inline constexpr Int32 kMaxCellNesting = 256;
inline constexpr UInt32 kCellPlacementMode = 257;
inline constexpr UInt32 kResultCannotPlace = 256;
// The step bound of one cell: a host whose state always asks for another
// step ends here.
inline constexpr UInt32 kMaxFloatSteps = 1u << 20;

// The inner placement of a table cell's content. Answers false when the
// cell was refused (not placeable, or nested too deep: the result box is
// marked 256), true otherwise.
bool PlaceCellContentWithFloats(iCellFloatPlacementHost& host, StringRef name);

// The text and four numbers an annotation's text appearance is drawn from.
struct TextAppearanceRecord {
  std::string text;
  double values[4] = {0, 0, 0, 0};
};
void SetTextAppearanceRecord(TextAppearanceRecord& record, StringRef text, double a, double b, double c, double d);

}  // namespace Layout
}  // namespace zel

#include "Layout/FlowOutput/LineAndCellHelpers.inl"
