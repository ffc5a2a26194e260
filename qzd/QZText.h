// Text objects: creation from the reader's text state with character boxes
// and spacing marks, the Unicode of a text, the fill and stroke tests, and
// the split at the markers the reader leaves between words.
#pragma once

#include "qzd/QZPage.h"

namespace zel {

// Turns shown characters into a text object after the page's insertion
// point; `adjust` inserts spacing marks. 0 or the error code.
UInt32 qzTextCreateFromState(QZPage* page, QZChars* chars, bool adjust, bool no_word_spacing);
// The state's text rendering matrix: [size*h/100 0 0 size 0 rise] x Tm x CTM.
void qzTextRenderingMatrix(QZGState* gs);

bool qzCharIsSplitMarker(const QZCharRecord* c);
void qzCharMarkSplit(QZCharRecord* c);

// Sets the text's tag (-1 until set).
void qzTextSetTag(QZVis* text, Int32 value);
// Lays the text's characters out again along the given rendering matrix
// (which carries the rise): their boxes, the text's quad and bounds; the
// end position goes into the matrix's translation.
void qzTextRelayout(QZVis* text, QZMatrix* matrix);
// Where the text laid out along its own matrix ends (the start of what
// follows it).
void qzTextEndPosition(const QZVis* text, float* x, float* y);
// The page's last text takes a copy of its characters from the page's pool.
void qzTextDetachLastChars(QZPage* page);

UInt32 qzPageSplitTexts(QZPage* page);
UInt32 qzTextSplit(QZPage* page, QZVis* text, UInt32 index);

bool qzTextFills(const QZVis* text);
bool qzTextStrokes(const QZVis* text);
UInt32 qzTextCharCount(const QZVis* text);
// A new heap string of the text's Unicode (values at or below 31 become
// spaces); free with qzCharsFree.
QZChars* qzTextGetUnicode(const QZVis* text);
UInt16 qzTextGetUnicodeAt(const QZVis* text, UInt32 index);

// A glyph position: where it stands, its advance, its glyph and character
// numbers and a flag byte.
struct QZGlyph {
  float x, y, dx, dy;
  UInt32 glyph;
  UInt32 character;
  Byte flag;
  QZGlyph* next;
};

// The edit-control font's tab, or a text whose attributes name a leader.
bool qzTextIsTabLeader(const QZVis* text);
bool qzTextIsTab(const QZVis* text);
// Marked as Unicode values and not in the edit-control font.
bool qzTextIsUnicode(const QZVis* text);
// The text's style asks for a soft hyphen (along its chain).
bool qzTextIsSoftHyphen(const QZVis* text);
UInt16 qzTextGetCode(const QZVis* text, UInt32 index);
// A heap copy of the characters (free with qzCharsFree).
QZChars* qzTextCopyChars(const QZVis* text);
PDF::VokFont* qzTextGetFont(const QZVis* text);
// The mode changes; the invisible-text mark 0x10 stays.
void qzTextSetRenderMode(QZVis* text, Byte mode);
// The text's colours; black in outline mode unless kept.
void qzTextGetColours(const QZVis* text, QZColour* fill, QZColour* stroke, bool keep);
// The colour of the field the text belongs to: 1 when a field style was
// found, else 0 with the index colour of 0.
Int32 qzTextGetFieldColour(QZDoc* doc, const QZVis* text, QZColour* out);
bool qzTextHasReaderFlag(const QZVis* text);
// Hooks of the page reader around the text step: nothing to do here (the
// first gives 0).
UInt32 qzPagePostRead(QZPage* page);
void qzPageAfterRead(QZPage* page);
Byte qzTextGetMarkByte(const QZVis* text);

QZGlyph* qzTextGetGlyphs(const QZVis* text);
QZGlyph* qzTextGlyphAt(const QZVis* text, UInt32 n);
float qzGlyphGetX(const QZGlyph* g);
float qzGlyphGetY(const QZGlyph* g);
// The sums of dx and dy along the list.
void qzGlyphSumAdvance(const QZGlyph* g, float* dx, float* dy);
float qzTextFirstGlyphY(const QZVis* text);
// Right-to-left text of exactly one glyph: a heap copy of its characters
// whose first takes the glyph's character number; the glyph's flag into
// *flag. Else null.
QZChars* qzTextSingleGlyphChars(const QZVis* text, Byte* flag);
// "[cid:%04x gid:%04x, x:%d y:%d dx:%d dy:%d] " per node, in a shared
// buffer of kQZGlyphDumpRoom bytes; nodes that would overflow are left out.
inline constexpr std::size_t kQZGlyphDumpRoom = 512;
const char* qzGlyphsDump(const QZGlyph* g);
Int32 qzTextGlyphsInUse();
// Each glyph node takes the font's glyph number for its character (0 when
// the font has none). The reader does this for right-to-left text, whose
// single glyph is read by number; for the rest it would load every font's
// program for numbers nothing reads.
void qzTextFillGlyphNumbers(QZVis* text);

}  // namespace zel
