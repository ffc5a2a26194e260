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
struct TextAppearanceDescriptor;

// What line building keeps of its lines while it places a paragraph.
struct LineRecordStart {
  UInt32 number = 0;                  // the record's first field
  std::vector<Int32> break_positions;  // begins with 0
};
struct LineBuildState {
  static constexpr UInt32 kInlineBreakPositions = 256;
  bool hold = false;  // a held line keeps its records and element list
  const void* current_element = nullptr;
  std::vector<LineRecordStart> records;
  std::vector<const void*> elements;  // the elements of the held line
};

// The break positions of a line record: its `break_positions` list. A
// record that keeps them elsewhere has an overload of its own.
template <typename tRecord>
auto LineBreakPositions(tRecord& record) -> decltype((record.break_positions)) {
  return record.break_positions;
}

// Unless the line is held: forgets the current element (when one is
// given) and starts a new record numbered `number`, made from `args`,
// whose break positions are {0}. Answers whether a record was started.
// Any list of records with a `number` and break positions will do.
template <typename tRecords, typename... tArgs>
bool StartLineRecord(bool hold, tRecords& records, UInt32 number, const void** current_element = nullptr,
                     tArgs&&... args);
bool StartLineRecord(LineBuildState& line, UInt32 number);
// Whether `element` is in the held line's element list (never, when the
// line is not held).
bool IsInLineList(const LineBuildState& line, const void* element) noexcept;

// The first element of a chain, from `first` along `next`, that `skip`
// does not pass over; null when every one is skipped.
template <typename tElement, typename tNext, typename tSkip>
tElement* FirstUnskipped(tElement* first, tNext next, tSkip skip) {
  tElement* e = first;
  while (e != nullptr && skip(e)) e = next(e);
  return e;
}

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
// after `max_levels` levels, so a chain that loops ends.
inline constexpr UInt32 kMaxParagraphLevels = 4096;
template <typename tParagraph, typename tEnclosing, typename tOwn, typename tStyled>
UInt32 InheritedParagraphValue(const tParagraph* paragraph, tEnclosing enclosing, tOwn own, tStyled styled,
                               UInt32 default_value, UInt32 max_levels = kMaxParagraphLevels);

// A table grid's cell flags as the merge fix-up sees them (the bits are
// the grid's own: eVMerged, eVStart, eVEnd, eHMerged, eHStart).
class iMergedCellGrid {
 public:
  virtual ~iMergedCellGrid() = default;
  // Null outside the grid.
  virtual UInt32* CellFlags(UInt32 row, UInt32 column) = 0;
};

// The vertical-merge fix-up of one grid entry of a row copied from
// `source_row` to the neighbouring `row`; the entry is already in the grid
// at (row, column) and holds `entry_cell` (the copy of its cell).
// - An entry that ends a vertical merge: the end mark goes from the entry
//   of its column in the upper of the two rows (the merge now ends one row
//   lower, or the copy ends it).
// - An entry that starts one, copied below its source: the copy continues
//   the source's merge, so the entry loses its start mark and takes
//   `source_cell`, and the copy it held is set aside for removal (unless
//   the entry continues a horizontal merge: the copy then belongs to the
//   column where that merge starts).
// - An entry that starts one, copied above its source: it stands alone and
//   loses its merge and start marks.
// Other entries are unchanged.
template <typename tCell>
void UpdateMergedCellFlags(iMergedCellGrid& grid, UInt32 source_row, UInt32 row, UInt32 column, tCell*& entry_cell,
                           tCell* source_cell, std::vector<tCell*>& set_aside);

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

// The part of an annotation's text appearance that its default appearance
// string gives: the font resource name, then size, character spacing,
// leading and horizontal scaling, in that order.
void SetTextAppearanceRecord(TextAppearanceDescriptor& record, StringRef text, double size, double char_spacing,
                             double leading, double horizontal_scaling);

}  // namespace Layout
}  // namespace zel

#include "Layout/FlowOutput/LineAndCellHelpers.inl"
