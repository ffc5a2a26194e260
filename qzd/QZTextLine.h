// Text lines of a galley: ordered arrays of one-character text objects,
// chained across galleys; positions over them, the leading between lines
// (Auto as a multiple of the size, or Exactly in points) and the count of
// characters in a range.
#pragma once

#include "Common/BasicTypes.h"
#include "global/QZGeometry.h"
#include "global/VokBuffer.h"

namespace zel {

struct QZPage;
struct QZVis;

struct QZTextLine {
  QZPage* page;
  VOKBuffer* char_buffer;
  QZVis** chars;  // the buffer's data
  Int32 count;
  QZQuad quad;
  QZRect rect, ink_bounds, full_rect;
  float empty_x, start_x, start_y, baseline_y;
  float line_size;
  Byte changed, dirty;
  QZVis* galley;
  QZTextLine* prev;
  QZTextLine* next;
};

// Structural characters: text objects in the edit-control font.
bool qzTLIsStructural(const QZVis* c, UInt16 code);

// The character at index (past the end: the last); error 19 "qzTLGetChar"
// for a line without characters or a negative index.
QZVis* qzTLGetChar(const QZTextLine* line, Int32 index);
UInt16 qzTLGetUnicodeAt(const QZTextLine* line, Int32 index);
bool qzTLIsSoftHyphenAt(const QZTextLine* line, Int32 index);
// The previous position; 0 when there is none.
Int32 qzTLStepBack(QZTextLine** out_line, Int32* out_index, QZTextLine* line, Int32 index);
Int32 qzTLStepForward(QZTextLine** out_line, Int32* out_index, QZTextLine* line, Int32 index);
QZTextLine* qzTLFirst(QZTextLine* line);
void qzTLLink(QZTextLine* a, QZTextLine* b);
// Index of a character on the most used baseline; -1 without room.
Int32 qzTLDominantBaselineChar(QZVis* const* chars, Int32 count, double angle);
float qzTLMaxVisibleSize(const QZTextLine* line);
// The leading from this line to the following one: "Auto" as a multiple
// of the size, or "Exactly" in points when the sizes are mixed.
float qzTLComputeLeading(QZTextLine* line, QZTextLine* following, const char** out_mode);

struct QZRange {
  QZTextLine* line;
  QZVis* start;
  QZVis* end;
  Int32 count;
};
// The characters from the start object to the end object; 0 when either
// is not found on the line chain.
Int32 qzRangeCount(const QZRange* range);

}  // namespace zel
