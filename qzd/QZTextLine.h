// Text lines of a galley: ordered arrays of one-character text objects,
// chained across galleys; positions over them, the leading between lines
// (Auto as a multiple of the size, or Exactly in points) and the count of
// characters in a range.
#pragma once

#include "Common/BasicTypes.h"
#include "global/QZGeometry.h"
#include "global/VokBuffer.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class VokFont;
}

struct QZColour;
struct QZDoc;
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
// The position after the range's end.
void qzRangeEnd(const QZRange* range, QZTextLine** out_line, Int32* out_index);

// The next position whose character lacks the skip flag.
Int32 qzTLNextVisible(QZTextLine** out_line, Int32* out_index, QZTextLine* line, Int32 index);
// Breaks the chain where it leaves the line's galley, on both sides.
void qzTLCutAtGalleys(QZTextLine* line);
bool qzTLEndsWithLineFeed(const QZTextLine* line);

// Paragraphs: runs of lines ended by structural 1 or 10 characters whose
// style is the paragraph style.
QZTextLine* qzTLParagraphStart(QZTextLine* line);
QZTextLine* qzTLNextParagraph(QZTextLine* line);
// The paragraph end from the line on and its style when that is a
// dictionary (else null).
SDF::Obj* qzTLParagraphEnd(QZTextLine* line, QZVis** out_char);
// The line holding the character on the chain, the position normalised;
// null and index 0 when absent.
QZTextLine* qzTLFindChar(QZTextLine* line, const QZVis* c, Int32* out_index);
QZTextLine* qzTLNormalizePosition(QZTextLine* line, Int32* index);
// Font and size a character typed at the position takes.
PDF::VokFont* qzTLFontAt(QZTextLine* line, Int32 index, const QZRange* range, float* out_size);
// The character whose attributes a new one at the position copies.
QZVis* qzTLAttributeSourceAt(QZTextLine* line, Int32 index, QZVis** out_char);
// The paragraph's Fill (gray of one component without) and Stroke (no
// components without).
void qzTLParagraphColours(QZTextLine* line, QZColour* fill, QZColour* stroke);
float qzTLParagraphFloat(QZTextLine* line, const char* key);
// Sets the key in the paragraph style (rounded to 3 decimals), deriving
// a style without parent first; 0 or error 19 without a paragraph end.
UInt32 qzTLSetParagraphFloat(QZTextLine* line, const char* key, float value);
UInt32 qzTLSetParagraphName(QZTextLine* line, const char* key, const char* name);
UInt32 qzTLSetParagraphStyle(QZTextLine* line, SDF::Obj* style);
// 0 after a structural line feed; Auto 1.2 in a copy-fitted galley; else
// the computed leading.
float qzTLLeadingTo(QZTextLine* line, QZTextLine* following, const char** out_mode);

// Geometry and marks.
void qzTLUpdateBounds(QZTextLine* line);
void qzTLClearSpacing(QZTextLine* line);
void qzTLSetCharFlags(QZTextLine* line, Byte clear_mask, Byte set_bits);
void qzTLSetStructuralRenderMode(QZTextLine* line, Byte mode);
void qzTLResetMarks(QZTextLine* line);
void qzTLMarkDirty(QZTextLine* line);
// Moves edited characters into the page's pool and, when anything was
// edited, notes the edit and resets the marks of the chain.
UInt32 qzTLCommit(QZTextLine* line);
void qzTLFreeChars(QZTextLine* line);
bool qzDocIsInteractive(const QZDoc* doc);

QZTextLine* qzGalleyLastLine(QZVis* galley);
QZTextLine* qzGalleyLastNonEmptyLine(QZVis* galley);
Int32 qzGalleyGetModified(const QZVis* galley);
void qzGalleySetModified(QZVis* galley, Int32 value);
bool qzGalleyIsLocked(const QZVis* galley);
// Records the galley's layout for undo once (its layout-saved flag), when
// it is in its page's galley list.
void qzGalleyRecordLayout(QZVis* galley);
// The galley's style (Type Galley, ID its number), made and registered on
// first request when the galley has lines on a page.
SDF::Obj* qzGalleyGetStyle(QZVis* galley);
// 3 when the style of the chain's first galley asks for shrinking or
// stretching, else 0 (also for galley number 0).
Int32 qzGalleyCopyFitMode(QZVis* galley);
// Takes the galley's lines out of the chain, joining its neighbours with
// a line feed between them; the first line of what remains, or null.
QZTextLine* qzGalleyDetachLines(QZVis* galley);

// 1 when a text object on a line of the chain, from `first` on, carries
// the right-to-left flag; 0 otherwise (and for none).
Int32 vokParaHasRightToLeft(const QZTextLine* first);

}  // namespace zel
