// Typing into text lines: the smart-quote rule, how a character the font
// lacks is served (the placeholder for a space, the ASCII expansion of a
// ligature, else the Unicode value itself), the insertion into the line
// and the page, scaling for superscript, and decoration records.
#pragma once

#include <cstddef>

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
struct QZDoc;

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
// The same with colours: fill and stroke draw with render mode 2, a fill
// alone 0, a stroke alone 1; without either the new character keeps its
// source's, or after a structural character takes the paragraph's.
UInt32 qzTLInsertCharColoured(QZTextLine* line, Int32 index, Int32 value, PDF::VokFont* font, const QZColour* fill,
                              const QZColour* stroke, float size);
// A new character for the code (a Unicode value, U+E501, -1 to repeat the
// source) in the page's pool: the code the font has for the value (in the
// paragraph's font when the font is missing or the edit-control font),
// the value itself while the engine types Unicode (the text then marked
// Unicode), a structural code as it is. None, with error 19 "Char not
// available in font", when no code results.
QZVis* qzTLMakeChar(QZTextLine* line, const QZVis* source, Int32 code, PDF::VokFont* font, const QZColour* fill,
                    const QZColour* stroke);
// The character object itself: a copy of the source in the page's pool
// holding the stored code, with its attributes copied (none for a tab),
// its style a copy for editing, the colours given (fill and stroke draw
// with render mode 2, a fill alone 0, a stroke alone 1), and structural
// codes in the edit-control font with the invisible-text colour.
QZVis* qzTLCloneChar(QZTextLine* line, const QZVis* source, Int32 code, PDF::VokFont* font, const QZColour* fill,
                     const QZColour* stroke, UInt16 stored, bool unicode);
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

// A font to serve the value: a font marked OffDisc itself; else the font
// of a character of the chain with that value in a font of the same name
// (the value then entered in that font's table); else the font given.
PDF::VokFont* qzTLFindFallbackFont(QZTextLine* line, PDF::VokFont* font, UInt16 value);
// Marks the text as holding Unicode values (bit 0x200 and TextIsUnicode in
// a copy of its attributes) or clears the mark (attributes left without
// entries are dropped).
void qzTextSetUnicodeFlag(QZDoc* doc, QZVis* text, bool flag);
// A new zero-terminated 16-bit text of the character (heap; std::free).
UInt16* qzTLGetUnicharStr(const QZVis* c);
// Records an edit for undo; nothing while the undo store is off, which
// it always is here.
UInt32 qzTLRecordEdit(Int32 kind, QZTextLine* line, Int32 index, QZVis* c);
// Records the link between two lines for undo (kind 9); nothing while the
// store is off.
UInt32 qzTLRecordLink(QZTextLine* line, QZTextLine* next);
void qzTLNoOp(QZTextLine* line);
Int32 qzTLHookTrue(QZTextLine* line);

// Scales the text to the size; with "SuperScript" in its style the drawn
// size is 0.625 of it.
void qzTextScale(QZVis* text, float size);

// One of a decoration's two blocks (underline, strike-through): 424
// bytes, the floats at bytes 8 and 12, the colour at byte 120.
struct QZDecorationBlock {
  Byte enabled;
  Byte default_second, default_first, default_colour;
  Byte reserved0[4];
  float first, second;
  Byte reserved1[104];
  QZColour colour;
  Byte reserved2[424 - 120 - sizeof(QZColour)];
};
struct QZDecoration {
  QZDecorationBlock blocks[2];
};
// The size of a decoration record (848 bytes).
std::size_t qzDecorationSize();
QZDecoration* qzDecorationCopy(VOKChain* pool, const QZDecoration* d);
bool qzDecorationEqual(const QZDecoration* a, const QZDecoration* b);

}  // namespace zel
