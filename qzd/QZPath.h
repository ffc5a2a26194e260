// Paths of the text engine: the page's current path as a list of segments
// that the page reader fills, the path object made from it with the
// state's colours and line settings, clips (an empty clip is remembered,
// a single-line clip refused), bounds with the stroke margin, and the
// paint-code questions the rest of the engine asks.
#pragma once

#include "qzd/QZPage.h"

namespace zel {

// Segment operations and the values each carries.
inline constexpr Byte kQZSegCurve = 4;   // 6 values: three points
inline constexpr Byte kQZSegClose = 7;   // none
inline constexpr Byte kQZSegLine = 8;    // 2
inline constexpr Byte kQZSegMove = 9;    // 2
inline constexpr Byte kQZSegRect = 11;   // 4: two corners
inline constexpr Byte kQZSegPoints = 12; // 12 and 13: point lists, read like 4 and 8
inline constexpr Byte kQZSegPoints2 = 13;
inline constexpr Byte kQZSegCircle = 14; // 3: centre and radius

// A segment: the operation in the high byte of the header, the number of
// values in its low 24 bits, the link to the next one, then the values.
struct QZPathSegment {
  UInt32 header;
  QZPathSegment* next;
  float values[1];
};

inline Byte qzSegOp(const QZPathSegment* s) { return static_cast<Byte>(s->header >> 24); }
inline UInt32 qzSegCount(const QZPathSegment* s) { return s->header & 0xFFFFFF; }

// Paint code of a fill that becomes a clip while an empty clip is pending.
inline constexpr UInt16 kQZPaintPendingClip = 10;
// Widths of strokes are capped here: wider strokes only come from broken
// matrices and would swamp every bound they take part in.
inline constexpr float kQZMaxLineWidth = 1000.0f;
// Colour of paths drawn in outline mode.
inline constexpr float kQZOutlineColour[3] = {0.7f, 0.7f, 0.95f};
// Flag of a path object that keeps its colours in outline mode.
inline constexpr UInt32 kQZPathKeepColours = 0x1;

// A segment not linked to any path, from the page's pool (or the heap
// without a page); null with the allocator's error.
QZPathSegment* qzPathMakeSegment(QZPage* page, Byte op, const float* values, UInt32 count);
// Appends a segment to the page's current path; a move after a move
// replaces the last one's point. 0 or the error code.
UInt32 qzPathAddSegment(QZPage* page, Byte op, const float* values, UInt32 count);
// Empties the page's current path (its segments stay in the pool).
void qzPathClearCurrent(QZPage* page);
// Replaces the current path by a move to the first point and lines to the
// others, closed when asked or while a close is pending.
UInt32 qzPathSetPolyline(QZPage* page, const QZPoint* points, UInt32 n, bool close);
// Rotates every point about the origin by `degrees`.
void qzPathRotate(QZPathSegment* segments, double degrees);
UInt32 qzPathSegmentCount(const QZPathSegment* segments);

// The path object of the current path painted with `code`; with
// `no_register` it is made on the heap and not linked into the page.
// 0 and *out set, 0 with *out null for an empty clip, or the error code
// (87 "single line clip").
UInt32 qzPathCreateObject(QZPage* page, bool no_register, UInt16 code, QZVis** out);
QZVis* qzPathFinish(QZPage* page, UInt16 code);
// The path's bounds, the stroke margin taken in when it is stroked.
void qzPathComputeBounds(QZRect* out, const QZVis* path);

// Paint-code tests; in outline mode every painting code is a plain stroke.
UInt16 qzPathPaintCode(const QZVis* v);
bool qzPathStrokesForColour(const QZVis* v);
bool qzPathFillsForColour(const QZVis* v);
bool qzPathHasFillOrClip(const QZVis* v);
// qzPathFills and qzPathStrokes (with its mode) are declared in QZVis.h.

// The colours to draw the path with: its own, or the outline colour in
// outline mode unless forced or kept.
void qzPathColours(const QZVis* v, QZColour* fill, QZColour* stroke, bool force);
// 1 with both points when the path is a line of two segments.
Int32 qzPathLineEnds(const QZVis* v, QZPoint* first, QZPoint* second);
UInt32 qzPathGetMark(const QZVis* v);
// A rectangle: one rectangle segment, or a move, three lines and a close;
// the first two corners into the outputs.
bool qzPathIsRectangle(const QZVis* v, QZPoint* first, QZPoint* second);
// Frees a heap segment list (of a path made with no_register).
void qzPathFreeSegments(QZPathSegment* segments);

}  // namespace zel
