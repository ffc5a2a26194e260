// The engine's private markup and text export. Written-back text carries
// marked-content points (line and paragraph breaks, tabs, direction, word
// spacing, font size, text attributes) that a later read collects for the
// next text object; export turns positioned characters into the operand
// of TJ: strings and position adjustments.
#pragma once

#include "Common/BasicTypes.h"
#include "global/QZGeometry.h"
#include "global/VokBuffer.h"
#include "global/VokChars.h"

namespace zel {
namespace SDF {
class Obj;
}

struct QZPage;
struct QZDoc;
struct QZVis;
struct QZArray;

enum QZTextFlag : UInt32 {
  kQZTextLineBreak = 0x8,
  kQZTextLineWrap = 0x10,
  kQZTextTab = 0x20,
  kQZTextTabTrailers = 0x40,
  kQZTextParaBreak = 0x80,
  kQZTextLineHyphen = 0x400,
  kQZTextSpace = 0x2000,
  kQZTextLTR = 0x4000,
  kQZTextRTL = 0x8000,
  kQZTextLC = 0x10000,
  kQZTextForceReflow = 0x20000,
};

// The private tags that stand for text flags, in the order a reader
// tests them.
struct QZMarkupTag {
  const char* name;
  UInt32 flag;
  Byte count;  // 1 a break, 2 a tab
};
const QZMarkupTag* qzMarkupTags(UInt32* count);

// 1 for none; 0 while the document's valid-structure flag is clear; else
// the page dictionary's "VOKValidStructure" integer, 1 when absent.
Int32 qzPageHasValidStructure(const QZPage* page);

// A marked-content point with properties: true when one of the private
// tags handled it.
bool qzParseMarkupProperties(QZPage* page, SDF::Obj* tag, SDF::Obj* properties);
// A marked-content tag alone: true when it is a private tag.
bool qzParseMarkupTag(QZPage* page, SDF::Obj* tag);

// True when an object from the first to the last (in document order,
// selected ones passed over) is modified; a form group at the start of
// the range is then marked so that the next test is immediate.
bool qzVisRangeIsModified(QZVis* first, QZVis* last);

// Merges the text objects after `first` that can be written with it as
// one text; the merged characters (placeholders removed) go to `out` when
// given. Returns the first object not merged. The document decides whether
// characters its fonts lack are kept; the short form finds it through the
// first text's font.
QZVis* qzTextCombineForExport(QZDoc* doc, QZVis* first, QZChars** out, VOKChain* pool);
QZVis* qzTextCombineForExport(QZVis* first, QZChars** out, VOKChain* pool);

// Whether `next` can be written in one text with `first` by the rules of
// that merge after its first one (which stops every merge while the
// engine shows invisible text): 1 it joins, 2 it begins with a split
// marker that the merge passes over, 0 the run ends before it.
Int32 qzTextJoinsForExport(QZDoc* doc, const QZVis* first, const QZVis* next);

// 1 when the two ExtGState stacks differ (by their tops or any entry).
Int32 qzExtGStatesDiffer(SDF::Obj* const* a, Int32 top_a, SDF::Obj* const* b, Int32 top_b);

// The gap before a character in font sizes along x through the matrix,
// from the end of the one before; `spacing` gets the character spacing in
// font sizes.
float qzTextGapHorizontal(const QZVis* text, const QZCharRecord* before, const QZCharRecord* at, float* spacing,
                          const QZMatrix* matrix);
// The same along y, for a font written downwards.
float qzTextGapVertical(const QZVis* text, const QZCharRecord* before, const QZCharRecord* at, float* spacing,
                        const QZMatrix* matrix);
// The text array of the characters: runs of adjacent characters as
// strings, the gaps between runs as adjustments (clamped to +-32767 steps
// when the engine clamps coordinates), from the pool, which the parse
// context (when given) holds as its pool meanwhile. None when the array
// cannot be made.
QZArray* qzTextToTJArray(struct QZParseContext* parse, QZVis* text, VOKChain* pool, const QZChars* chars,
                         const QZMatrix* matrix);

}  // namespace zel
