// Typing into text lines: the smart-quote rule, how a character the font
// lacks is served (the placeholder for a space, the ASCII expansion of a
// ligature, else the Unicode value itself), the insertion into the line
// and the page, scaling for superscript, and decoration records.
#pragma once

#include "Common/BasicTypes.h"
#include "global/VokBuffer.h"
#include "qzd/QZColour.h"

namespace zel {
namespace PDF {
class VokFont;
}
namespace SDF {
class Obj;
}
struct QZPage;

struct QZTextLine;
struct QZVis;

// The curly form of a typed ' or " given the character before it (after
// white space the quote opens); `has_context` false closes it. Other
// values come back unchanged.
UInt16 qzSmartQuote(UInt16 value, UInt16 before, bool has_context);
// True when a text of the line chain holds right-to-left text.
bool qzTLChainHasRightToLeft(QZTextLine* line);

// Types one character at the index: smart quotes when the engine has them
// on, the font's code when it has the glyph, else the placeholder U+E501
// for a space, the expansion of a ligature (each character typed in
// turn), else the value itself marked Unicode (editing word A set).
// 0, or error 19 "Char not available in font".
UInt32 qzTLInsertChar(QZTextLine* line, Int32 index, Int32 value, PDF::VokFont* font, float size);
// Puts a made character into the line's array at the index and links it
// into the page after its neighbour.
UInt32 qzTLInsertAt(QZTextLine* line, Int32 index, QZVis* c);

// A new character made from scratch at (x, y) in the page's pool: codes
// below 32 (but -1) are structural, in the edit-control font, with a copy
// of the style for 1 and 10; others map to the font's code.
QZVis* qzTLNewChar(QZPage* page, Int32 code, SDF::Obj* style, PDF::VokFont* font, float size, float x, float y);
// Sets the line's end character to 1 or 10 when it ends with a structural
// line end, else types it at the end (before a trailing line end).
UInt32 qzTLSetEnd(QZTextLine* line, Int32 code);
// An empty line (with a buffer) gets a line feed in a 12-point paragraph.
UInt32 qzTLMakeDefaultLine(QZTextLine* line);
// The font's code for the value when the font has a PDF object, else the
// value itself.
Int32 qzFontCodeOrSelf(PDF::VokFont* font, UInt32 value);

// Scales the text to the size; with "SuperScript" in its style the drawn
// size is 0.625 of it.
void qzTextScale(QZVis* text, float size);

struct QZDecorationBlock {
  Byte enabled;
  Byte default_second, default_first, default_colour;
  float first, second;
  QZColour colour;
};
struct QZDecoration {
  QZDecorationBlock blocks[2];
};
QZDecoration* qzDecorationCopy(VOKChain* pool, const QZDecoration* d);
bool qzDecorationEqual(const QZDecoration* a, const QZDecoration* b);

}  // namespace zel
